// URL parsing and the HTTP/1.0 request: head building, the socket callbacks, reading the
// response head line by line across receives, and the body.
#include "net/http.h"

// [SECTION] c_Url

c_Url* c_Url::m_new(const String& url, const String& defaultScheme, int defaultPort) {
  m_defaultScheme = defaultScheme;
  m_defaultPort = defaultPort;
  p_Set2(url);
  return this;
}

c_Url* c_Url::m_new2() { return this; }

void c_Url::p_Set2(const String& text) {
  m_url = text;
  m_scheme = m_defaultScheme;
  m_username = m_password = m_domain = m_query = m_fragment = String();
  m_port = m_defaultPort;
  m_path = String("/");

  // The main part (scheme to path) ends at the query, else at the fragment; a "?" inside the
  // fragment is part of the fragment.
  int q = text.Find(String("?"));
  const int h = text.Find(String("#"));
  if (q >= 0 && h >= 0 && q > h) q = -1;
  const int end = q >= 0 ? q : h >= 0 ? h : text.Length();
  // The first occurrence of `sep` at or after `from` when it lies in the main part, else -1.
  auto before_end = [&](const char* sep, int from) {
    const int at = text.Find(String(sep), from);
    return at >= 0 && at < end ? at : -1;
  };

  int s = 0;
  if (const int i = before_end("://", 0); i >= 0) {
    m_scheme = text.Slice(0, i);
    s = i + 3;
  }
  if (const int g = before_end("@", s); g >= 0) {
    const int c = text.Find(String(":"), s);
    if (c >= 0 && c < g) {
      m_username = text.Slice(s, c);
      m_password = text.Slice(c + 1, g);
    } else {
      m_username = text.Slice(s, g);
    }
    s = g + 1;
  }
  const int c = before_end(":", s);
  const int p = before_end("/", s);
  if (c >= 0 && (p < 0 || c < p)) {
    // host:port, with or without a path
    const int port_end = p >= 0 ? p : end;
    m_domain = text.Slice(s, c);
    m_port = text.Slice(c + 1, port_end).ToInt();
    if (p >= 0) m_path = text.Slice(p, end);
  } else if (p >= 0) {
    // a colon after the first "/" belongs to the path
    m_domain = text.Slice(s, p);
    m_path = text.Slice(p, end);
  } else {
    m_domain = text.Slice(s, end);
  }

  if (q >= 0) m_query = text.Slice(q + 1, h >= 0 ? h : text.Length());
  if (h >= 0) m_fragment = text.Slice(h + 1);
}

String c_Url::p_FullPath() const {
  String path = m_path;
  if (m_query.Length() > 0) path = path + String("?") + m_query;
  if (m_fragment.Length() > 0) path = path + String("#") + m_fragment;
  return path;
}

// [SECTION] c_HttpRequest: opening and sending

namespace {

const String& Ascii() {
  static const String kAscii("ascii");
  return kAscii;
}
const String& Utf8() {
  static const String kUtf8("utf8");
  return kUtf8;
}

// The line without leading and trailing units of value 32 or below (CR, spaces, controls).
String TrimLine(const String& line) {
  int from = 0, to = line.Length();
  while (from < to && line[from] <= 32) ++from;
  while (to > from && line[to - 1] <= 32) --to;
  return line.Slice(from, to);
}

constexpr unsigned char kLineFeed = 10;

}  // namespace

c_HttpRequest* c_HttpRequest::m_new() {
  m_wbuf = gc_new<c_DataBuffer>()->m_new(kHeadBytes, false);
  m_rbuf = gc_new<c_DataBuffer>()->m_new(kReceiveBytes, false);
  return this;
}

c_HttpRequest* c_HttpRequest::m_new2(const String& req, const String& url,
                                     c_IOnHttpRequestComplete* onComplete) {
  m_new();
  p_Open(req, url, onComplete);
  return this;
}

void c_HttpRequest::p_Open(const String& req, const String& url,
                           c_IOnHttpRequestComplete* onComplete) {
  DropConnection();
  m_req = req;
  m_url = gc_new<c_Url>()->m_new(url, String("http"), 80);
  m_onComplete = onComplete;
  m_data = nullptr;
  m_dataLength = 0;
  m_status = -1;
  m_response = nullptr;
  m_responseText = String();
  m_bytesReceived = 0;
  m_headBytes = 0;
  m_header = gc_new<c_StringStack>()->m_new2();
  // The full path brings its own leading "/", so the target starts with two.
  m_header->p_Push4(req + String(" /") + m_url->p_FullPath() + String(" HTTP/1.0"));
  m_header->p_Push4(String("Host: ") + m_url->p_Domain());
}

void c_HttpRequest::p_Send() {
  DropConnection();
  m_socket = gc_new<c_Socket>()->m_new(String("stream"));
  m_socket->p_ConnectAsync(m_url->p_Domain(), m_url->p_Port(), this);
}

void c_HttpRequest::DropConnection() {
  if (!m_socket) return;
  // Closing wakes a worker blocked on the connection; its completion still comes through the
  // pump later, and is then ignored as that of another socket.
  m_socket->p_Close();
  if (!m_socket->Idle()) {
    m_wbuf = gc_new<c_DataBuffer>()->m_new(kHeadBytes, false);
    m_rbuf = gc_new<c_DataBuffer>()->m_new(kReceiveBytes, false);
  }
  m_socket = nullptr;
}

void c_HttpRequest::p_Send2(const String& data, const String& mimeType, const String& encoding) {
  m_data = gc_new<c_DataBuffer>()->m_new(3 * data.Length(), false);
  m_dataLength = m_data->p_PokeString(0, data, encoding);
  if (mimeType.Length() > 0) m_header->p_Push4(String("Content-Type: ") + mimeType);
  m_header->p_Push4(String("Content-Length: ") + String(m_dataLength));
  p_Send();
}

void c_HttpRequest::p_OnConnectComplete(bool connected, c_Socket* source) {
  if (source != m_socket) return;  // the socket of an earlier request on this object
  if (!connected) {
    p_Finish();
    return;
  }
  // Every head line ends in CR LF, and one more CR LF ends the head.
  m_header->p_Push4(String());
  m_header->p_Push4(String());
  const int n = m_wbuf->p_PokeString(0, m_header->p_Join(String("\r\n")), Ascii());
  m_header->p_Clear();
  if (n > m_wbuf->length) {
    // The head does not fit the send buffer: send nothing rather than a cut request.
    p_Finish();
    return;
  }
  if (Connected()) {
    m_socket->p_SendAsync(m_wbuf, 0, n, this);
    m_socket->p_ReceiveAsync(m_rbuf, 0, kReceiveBytes, this);
  }
}

void c_HttpRequest::p_OnSendComplete(c_DataBuffer*, int, int, c_Socket* source) {
  if (source != m_socket) return;
  // The head has gone; the body (if any) follows. Byte counts are not checked.
  if (m_dataLength != 0 && Connected()) m_socket->p_SendAsync(m_data, 0, m_dataLength, this);
  m_dataLength = 0;
}

// [SECTION] c_HttpRequest: the response

void c_HttpRequest::p_OnReceiveComplete(c_DataBuffer*, int offset, int count, c_Socket* source) {
  if (source != m_socket) return;
  // 0: the server closed the connection, which ends the body. -1: the receive failed (a reset
  // connection, say), which ends the request as a failure: what arrived may stop anywhere, in
  // the middle of a number too, and is not to be taken for the whole response.
  if (count == 0) {
    p_Finish();
    return;
  }
  if (count < 0) {
    Refuse();
    return;
  }
  const int next = ReadResponse(offset, count);
  if (next >= 0 && Connected()) {
    m_socket->p_ReceiveAsync(m_rbuf, next, kReceiveBytes - next, this);
  }
}

int c_HttpRequest::ReadResponse(int offset, int count) {
  if (!m_response) return ReadHead(offset, count);
  if (count > kMaxResponseBodyBytes - m_bytesReceived) return Refuse();
  m_bytesReceived += count;
  // Each piece is decoded on its own: a character cut between two receives is lost.
  m_response->p_Push4(m_rbuf->p_PeekString(offset, count, Utf8()));
  return 0;
}

int c_HttpRequest::ReadHead(int offset, int count) {
  const unsigned char* bytes = m_rbuf->data;
  const int end = offset + count;
  int start = 0;  // an unfinished line from the last receive was moved to 0
  for (int k = offset; k < end; ++k) {
    if (bytes[k] != kLineFeed) continue;
    const String line = TrimLine(m_rbuf->p_PeekString(start, k - start, Ascii()));
    start = k + 1;
    if (line.Length() > 0) {
      m_header->p_Push4(line);
      continue;
    }
    // The empty line: the head is complete, k + 1 - offset of its bytes in this receive.
    if (k + 1 - offset > kMaxResponseHeadBytes - m_headBytes) return Refuse();
    // The status line needs a version, a code and a reason: "HTTP/1.1 200 OK".
    if (m_header->p_Length2() == 0) {
      p_Finish();
      return -1;
    }
    const Array<String> parts = m_header->p_Get(0).ToUpper().Split(String(" "));
    if (parts.Length() <= 2 || !parts[0].StartsWith(String("HTTP/"))) {
      p_Finish();
      return -1;
    }
    m_status = parts[1].ToInt();
    m_response = gc_new<c_StringStack>()->m_new2();
    return end > start ? ReadResponse(start, end - start) : 0;
  }
  // Every byte so far belongs to the head, which has no end yet.
  if (count > kMaxResponseHeadBytes - m_headBytes) return Refuse();
  m_headBytes += count;
  // Move the unfinished line to the front and receive the rest of it behind.
  const int partial = end - start;
  m_rbuf->p_CopyBytes(start, m_rbuf, 0, partial);
  return partial;
}

int c_HttpRequest::Refuse() {
  m_status = -1;
  m_response = nullptr;
  if (m_header) m_header->p_Clear();
  p_Finish();
  return -1;
}

void c_HttpRequest::p_Finish() {
  if (m_socket) m_socket->p_Close();
  if (m_response) m_responseText = m_response->p_Join(String());
  if (m_onComplete) m_onComplete->p_OnHttpRequestComplete(this);
}

void c_HttpRequest::mark() {
  gc_mark_q(m_url);
  gc_mark_q(m_onComplete);
  gc_mark_q(m_data);
  gc_mark_q(m_response);
  gc_mark_q(m_header);
  gc_mark_q(m_socket);
  gc_mark_q(m_wbuf);
  gc_mark_q(m_rbuf);
}
