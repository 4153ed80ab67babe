#pragma once
// The tablet's multimedia renderer client (mm-renderer), as the intro video uses it: a
// connection, a named context with video and audio outputs, one track as input, play, stop
// and seek, and the context's PPS objects "state" and "status" under
// "<PPS root>/services/multimedia/renderer/context/<context name>/" (see platform/pps.h).
//
// On Linux nothing is shown or heard: a track plays for the real duration of its movie, by the
// engine clock, and the objects say so: "state::idle" without input, "state::stopped",
// "state::playing" (and "state::stopped" again at the end of the movie); "position::<ms>".
// The objects are brought up to date at every BPS poll and at every call below.
// Functions returning int give 0 on success and -1 on failure, except where said.

#include <sys/types.h>

struct MmrConnection;
struct MmrContext;
typedef MmrConnection mmr_connection_t;
typedef MmrContext mmr_context_t;

enum : int
{
    MMR_ERROR_NONE = 0,
    MMR_ERROR_INVALID_PARAMETER = 1,
    MMR_ERROR_INVALID_STATE = 2,
    MMR_ERROR_MEDIA_UNAVAILABLE = 3,
    MMR_ERROR_UNSUPPORTED_MEDIA = 4,
    MMR_ERROR_RESOURCE = 5
};

struct mmr_error_info_t
{
    int error_code;
    const char* message;
};

// The name is not used on Linux; null is the usual argument.
mmr_connection_t* mmr_connect(const char* name);
// Destroys the contexts the connection still has.
void mmr_disconnect(mmr_connection_t* connection);

// A context of a name unique within the process (1 to 63 characters of letters, digits, "_",
// "-" and "."; not starting with "."), with its PPS objects created with the given folder mode.
// Null on failure.
mmr_context_t* mmr_context_create(mmr_connection_t* connection, const char* name, int flags, mode_t mode);
// Removes the PPS objects and frees the context.
int mmr_context_destroy(mmr_context_t* context);

// Output of type "video" or "audio"; returns the output id (0 or more) or -1.
int mmr_output_attach(mmr_context_t* context, const char* url, const char* type);
int mmr_output_detach(mmr_context_t* context, unsigned outputId);

// A track ("track" type only): a path or "file://" URL of an MP4 movie. A missing file fails
// with MMR_ERROR_MEDIA_UNAVAILABLE, a file without a known duration with
// MMR_ERROR_UNSUPPORTED_MEDIA.
int mmr_input_attach(mmr_context_t* context, const char* url, const char* type);
int mmr_input_detach(mmr_context_t* context);

// Plays from the current position. Fails without input.
int mmr_play(mmr_context_t* context);
// Stops, keeping the position.
int mmr_stop(mmr_context_t* context);
// Moves to a position given as decimal milliseconds (0 to the track's duration).
int mmr_seek(mmr_context_t* context, const char* position);

// The last error of the context (MMR_ERROR_NONE after a success); never null.
const mmr_error_info_t* mmr_error_info(mmr_context_t* context);
