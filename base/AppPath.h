#pragma once
// The application folder ("app/native"): every disk path of the engine is this folder, "/" and
// the engine's name for the file. The platform bridge points it at a 512-byte zero-filled buffer
// at start-up; it is null before that.

extern char* m_gAppPath;
