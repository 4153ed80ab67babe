#pragma once
// The host's file functions, through which the player opens files by path: stdio, with -1 for a
// failed seek, seek to end or close.

void* fs_open_func(const char* path, const char* mode);
int fs_read_func(void* buffer, int bytes, void* handle);
int fs_write_func(const void* buffer, int bytes, void* handle);
int fs_seek_func(int position, void* handle);
int fs_seek_to_end_func(void* handle);
int fs_tell_func(const void* handle);
bool fs_get_eof_func(void* handle);
int fs_close_func(void* handle);
