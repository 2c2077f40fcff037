// A stream over a text in pieces of at most kPieceBytes (piece_stream.hpp):
// a GInputStream that is also pollable, so that the engine's asynchronous
// reads complete at once on its own thread instead of on a worker of GIO's.
#include "shell/gtk/piece_stream.hpp"

#include <algorithm>
#include <cstring>

namespace pelk::shell {

namespace {

struct PieceStream {
  GInputStream parent;
  std::string* body;  // owned
  std::size_t at;     // the next byte to read
};

struct PieceStreamClass {
  GInputStreamClass parent;
};

void piece_stream_pollable_init(GPollableInputStreamInterface* iface);

G_DEFINE_TYPE_WITH_CODE(PieceStream, piece_stream, G_TYPE_INPUT_STREAM,
                        G_IMPLEMENT_INTERFACE(G_TYPE_POLLABLE_INPUT_STREAM, piece_stream_pollable_init))

PieceStream* as_piece_stream(gpointer p) { return G_TYPE_CHECK_INSTANCE_CAST(p, piece_stream_get_type(), PieceStream); }

gssize take(gpointer stream, void* buffer, gsize count) {
  PieceStream* s = as_piece_stream(stream);
  std::size_t n = std::min({static_cast<std::size_t>(count), kPieceBytes, s->body->size() - s->at});
  std::memcpy(buffer, s->body->data() + s->at, n);
  s->at += n;
  return static_cast<gssize>(n);
}

gssize read_fn(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError**) {
  return take(stream, buffer, count);
}

gssize read_nonblocking(GPollableInputStream* stream, void* buffer, gsize count, GError**) {
  return take(stream, buffer, count);
}

gboolean always(GPollableInputStream*) { return TRUE; }

// Never needed (a read never would block), but made right: a source that is
// ready at once.
GSource* create_source(GPollableInputStream* stream, GCancellable* cancellable) {
  GSource* now = g_idle_source_new();
  GSource* source = g_pollable_source_new_full(stream, now, cancellable);
  g_source_unref(now);
  return source;
}

void piece_stream_pollable_init(GPollableInputStreamInterface* iface) {
  iface->can_poll = always;
  iface->is_readable = always;
  iface->read_nonblocking = read_nonblocking;
  iface->create_source = create_source;
}

void piece_stream_finalize(GObject* object) {
  delete as_piece_stream(object)->body;
  G_OBJECT_CLASS(piece_stream_parent_class)->finalize(object);
}

void piece_stream_class_init(PieceStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = piece_stream_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = read_fn;
}

void piece_stream_init(PieceStream* s) {
  s->body = nullptr;
  s->at = 0;
}

}  // namespace

GInputStream* new_piece_stream(std::string body) {
  auto* s = as_piece_stream(g_object_new(piece_stream_get_type(), nullptr));
  s->body = new std::string(std::move(body));
  return G_INPUT_STREAM(s);
}

}  // namespace pelk::shell
