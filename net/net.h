// The networking module: data buffers, asynchronous sockets and the HTTP client.
#pragma once

#include "net/asyncevent.h"
#include "net/databuffer.h"
#include "net/http.h"
#include "net/socket.h"
#include "net/thread.h"

// Gives the module's globals their initial values (an empty event-source list, no source
// being updated). Called once at start, before any socket is made.
void kx_net_Init();
