#pragma once
// The body of a compressed movie as an ordinary read-only file: the zlib stream that follows
// the 8-byte header is inflated on demand, 4096 compressed bytes at a time. Position 0 is the
// first byte after the header.

namespace reel {

class zu_file;

namespace zlib_adapter {

// A new file over the source, which must stand at the first compressed byte and stays the
// caller's (it must outlive the inflater). Destroy the result with delete_internal; closing it
// leaves the source just after the compressed data that was used. Null only without memory.
zu_file* make_inflater(zu_file* source);

int inflate_read(void* buffer, int bytes, void* state);
int inflate_write(const void* buffer, int bytes, void* state);
int inflate_seek(int position, void* state);
int inflate_seek_to_end(void* state);
int inflate_tell(const void* state);
bool inflate_get_eof(void* state);
int inflate_close(void* state);

} // namespace zlib_adapter

} // namespace reel
