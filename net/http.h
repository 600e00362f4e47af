// URLs and a small HTTP/1.0 client on the asynchronous sockets: a request is opened with a
// method and a URL, sent, and answered by one completion callback from the event pump, after
// which the caller reads m_status and p_ResponseText(). The response is read until the server
// closes the connection (a connection that fails first gives status -1 and no text); of its
// head only the status line is interpreted. Depends on the
// runtime, data buffers and asynchronous sockets.
#pragma once

#include "net/asyncevent.h"
#include "net/databuffer.h"
#include "runtime/stacks.h"

class c_Url : public Object {
 public:
  c_Url* m_new(const String& url, const String& defaultScheme, int defaultPort);
  c_Url* m_new2();
  // Splits [scheme://][user[:password]@]domain[:port][/path][?query][#fragment]; parts that
  // are absent get the defaults ("" for user, password, query and fragment, "/" for path).
  void p_Set2(const String& url);
  // The path, then "?" and the query and "#" and the fragment when they are not empty.
  String p_FullPath() const;
  String p_Domain() const { return m_domain; }
  int p_Port() const { return m_port; }

  String m_defaultScheme;
  int m_defaultPort = 0;
  String m_url;  // the text last parsed
  String m_scheme;
  String m_username;
  String m_password;
  String m_domain;
  int m_port = 0;
  String m_path;
  String m_query;
  String m_fragment;
};

class c_HttpRequest;

class c_IOnHttpRequestComplete : public virtual gc_interface {
 public:
  // Called once per request, from the event pump, when it has finished.
  virtual void p_OnHttpRequestComplete(c_HttpRequest* request) = 0;
};

class c_HttpRequest : public Object,
                      public virtual c_IOnConnectComplete,
                      public virtual c_IOnSendComplete,
                      public virtual c_IOnReceiveComplete {
 public:
  static constexpr int kHeadBytes = 4096;      // room for the encoded request head
  static constexpr int kReceiveBytes = 16384;  // receive buffer
  // The most a response may bring, in bytes: its head up to and including the line feed of
  // the empty line, and its body. A response past either finishes the request with status -1
  // and no text, and its connection is closed, so that a server cannot make the client hold
  // an ever-growing response.
  static constexpr int kMaxResponseHeadBytes = 64 * 1024;
  static constexpr int kMaxResponseBodyBytes = 1024 * 1024;

  c_HttpRequest* m_new();
  c_HttpRequest* m_new2(const String& req, const String& url, c_IOnHttpRequestComplete* onComplete);
  // Starts a new request on this object: method, URL (default scheme "http", port 80) and
  // the callback; the head is built here and sent by p_Send. An exchange still in flight is
  // abandoned: its connection is closed and nothing of it reaches the new request.
  void p_Open(const String& req, const String& url, c_IOnHttpRequestComplete* onComplete);
  // Connects and sends on a new connection; one still open from an earlier p_Send is closed.
  void p_Send();
  // Sends with a body: data encoded as `encoding` ("utf8" or "ascii"), with Content-Type
  // (unless mimeType is empty) and Content-Length lines.
  void p_Send2(const String& data, const String& mimeType, const String& encoding);
  String p_ResponseText() const { return m_responseText; }

  void p_OnConnectComplete(bool connected, c_Socket* source) override;
  void p_OnSendComplete(c_DataBuffer* data, int offset, int count, c_Socket* source) override;
  void p_OnReceiveComplete(c_DataBuffer* data, int offset, int count, c_Socket* source) override;
  // Closes the connection, joins the body and calls back.
  void p_Finish();
  // Gives up the exchange in flight, if any: its connection is closed, nothing more of it
  // arrives and it does not call back.
  void p_Abandon() { DropConnection(); }

  // Takes in count bytes that arrived in m_rbuf at offset. Returns where in m_rbuf the next
  // receive should go, or -1 when the request has finished.
  int ReadResponse(int offset, int count);

  void mark() override;

  String m_req;
  gc_ref<c_Url> m_url;
  gc_ref<c_IOnHttpRequestComplete> m_onComplete;
  gc_ref<c_DataBuffer> m_data;       // request body, or null
  int m_dataLength = 0;              // body bytes still to send
  int m_status = -1;                 // -1 until a status line has been read
  gc_ref<c_StringStack> m_response;  // decoded body pieces; null while the head is read
  String m_responseText;             // the whole body once finished
  int m_bytesReceived = 0;           // body bytes
  gc_ref<c_StringStack> m_header;    // request head lines, then response head lines
  gc_ref<c_Socket> m_socket;
  gc_ref<c_DataBuffer> m_wbuf;  // kHeadBytes: the encoded request head
  gc_ref<c_DataBuffer> m_rbuf;  // kReceiveBytes: where responses arrive

 private:
  bool Connected() const { return m_socket && m_socket->p_IsConnected(); }
  // Closes and forgets the connection of the last p_Send, if any. When operations are still
  // outstanding on it, their workers may yet write m_rbuf or read m_wbuf, so the request
  // takes fresh buffers and leaves those to the old exchange.
  void DropConnection();
  // Takes the head lines that end in [offset, offset + count); -1 once finished.
  int ReadHead(int offset, int count);
  // Ends a response that went past its cap, or whose connection failed before the server
  // closed it: status -1, nothing of it kept, connection closed. Returns -1, as ReadResponse
  // does once finished.
  int Refuse();

  int m_headBytes = 0;  // response head bytes received so far, until the head is complete
};
