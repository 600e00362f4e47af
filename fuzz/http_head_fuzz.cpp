// Feeds arbitrary bytes to the HTTP client's response reader as a server would deliver them:
// the first input byte sets the size of each receive (1 to 64 bytes), the rest is the
// response. Checks the reader's bookkeeping, and now and then the collector's heap.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "net/net.h"
#include "runtime/heapcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialised = (kx_net_Init(), true);
  (void)initialised;
  if (size == 0) return 0;
  const size_t step = data[0] % 64 + 1;
  ++data;
  --size;

  c_HttpRequest* request = gc_new<c_HttpRequest>()->m_new2("GET", "http://srv/", nullptr);
  // A connection sends the request's own head lines before the response comes; without that
  // the reader would take "GET ..." for the status line and never read a body.
  request->m_header->p_Clear();
  c_DataBuffer* rbuf = request->m_rbuf;
  size_t at = 0;
  int next = 0;  // where the reader wants the next receive; -1 once it has finished
  while (at < size && next >= 0) {
    const size_t room = static_cast<size_t>(c_HttpRequest::kReceiveBytes - next);
    if (room == 0) break;  // the client's receive would report 0 bytes and finish
    size_t n = size - at < step ? size - at : step;
    if (n > room) n = room;
    std::memcpy(rbuf->data + next, data + at, n);
    at += n;
    next = request->ReadResponse(next, static_cast<int>(n));
    FUZZ_CHECK(next <= c_HttpRequest::kReceiveBytes);  // -1 when finished
  }
  if (next >= 0) request->p_Finish();  // the server closed

  FUZZ_CHECK(request->m_bytesReceived >= 0 &&
             static_cast<size_t>(request->m_bytesReceived) <= size);
  if (!request->m_response) {
    FUZZ_CHECK(request->m_status == -1);
    FUZZ_CHECK(request->p_ResponseText().Length() == 0);
  }
  FUZZ_CHECK(request->p_ResponseText().Length() <= request->m_bytesReceived);
  FuzzCollect();
  static int runs = 0;
  if (++runs % 256 == 0) FUZZ_CHECK(gc_check_heap().empty());
  return 0;
}
