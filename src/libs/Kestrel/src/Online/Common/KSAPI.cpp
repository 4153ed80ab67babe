/*
 * Wraps the C library for the online code and adds number and address conversion, eight file
 * handles, separator-based field parsing and a debug printer. Most wrappers keep C behaviour, and
 * the ones taking a count treat zero or less as nothing to do. The clock and the debug output each
 * go through a replaceable function held in an atomic, with a built-in fallback. File slots and
 * the two data logs are plain shared state without a lock.
 */
#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <strings.h>
#include <sys/time.h>

#include "base/AppPath.h"

namespace
{

// One character for each digit value from 0 to 35, which is why KS_API_ITOA stops at base 36.
const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kFileSlots = 8;
constexpr std::size_t kPathSize = 512;
constexpr std::size_t kDebugMessageSize = 81920;

std::FILE* s_files[kFileSlots] = {};
std::FILE* s_recvLog = nullptr;
std::FILE* s_sendLog = nullptr;
std::atomic<KSTimeSource> s_timeSource{nullptr};
std::atomic<KSDebugSink> s_debugSink{nullptr};
std::atomic<void*> s_debugContext{nullptr};

// Handles are slot numbers plus one, 1 to 8, which leaves 0 free to mean failure. Null answers a
// handle out of range or already closed.
std::FILE* fileOf(int handle)
{
    return handle >= 1 && handle <= kFileSlots ? s_files[handle - 1] : nullptr;
}

// The value wraps about every 49.7 days, so times should be compared by unsigned difference: from
// 4294967000 to 704 gives 1000 ms.
unsigned int wallClockMs()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<unsigned int>(now.tv_sec) * 1000u + static_cast<unsigned int>(now.tv_usec / 1000);
}

// Finds field `field` of the text: its start and length, or −1 when it is empty or missing.
int findField(const char* text, int field, char separator, std::size_t& length)
{
    length = 0;
    if (!text)
        return -1;
    // Counts separators down to the wanted field, numbered from 0. In "a,,b" field 2 starts at
    // index 3 with length 1, while field 1 is empty and gives −1, just as a missing field does.
    int countdown = field;
    int first = -1;
    for (int i = 0; text[i]; ++i)
    {
        if (text[i] == separator)
        {
            --countdown;
            continue;
        }
        if (countdown < 0)
            break;
        if (countdown == 0)
        {
            if (first < 0)
                first = i;
            ++length;
        }
    }
    return first;
}

void writeDebugLog(std::FILE* log, const void* data, int length)
{
    if (log && data && length > 0)
    {
        std::fwrite(data, 1, static_cast<std::size_t>(length), log);
        // Flushed after each block, so what was logged is with the system even if the program ends
        // abruptly.
        std::fflush(log);
    }
}

} // namespace

int KS_API_STRLEN(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }
char* KS_API_STRCPY(char* destination, const char* source) { return std::strcpy(destination, source); }
// As with strncpy, no terminator is written when the source has `count` characters or more; a
// shorter source is padded with zeros.
char* KS_API_STRNCPY(char* destination, const char* source, int count)
{
    return std::strncpy(destination, source, count > 0 ? static_cast<std::size_t>(count) : 0);
}
char* KS_API_STRCAT(char* destination, const char* source) { return std::strcat(destination, source); }
int KS_API_STRCMP(const char* a, const char* b) { return std::strcmp(a, b); }
int KS_API_STRNCMP(const char* a, const char* b, int count)
{
    return std::strncmp(a, b, count > 0 ? static_cast<std::size_t>(count) : 0);
}
int KS_API_STRCASECMP(const char* a, const char* b) { return strcasecmp(a, b); }
char* KS_API_STRSTR(const char* text, const char* pattern) { return const_cast<char*>(std::strstr(text, pattern)); }
// Direction 1 finds the first occurrence, any other value the last.
char* KS_API_STRCHR(const char* text, int character, int direction)
{
    return const_cast<char*>(direction == 1 ? std::strchr(text, character) : std::strrchr(text, character));
}
void* KS_API_MEMCPY(void* destination, const void* source, int count)
{
    return count > 0 ? std::memcpy(destination, source, static_cast<std::size_t>(count)) : destination;
}
void* KS_API_MEMSET(void* destination, int fill, int count)
{
    return count > 0 ? std::memset(destination, fill, static_cast<std::size_t>(count)) : destination;
}
int KS_API_ATOI(const char* text) { return text ? std::atoi(text) : 0; }
double KS_API_ATOF(const char* text) { return text ? std::atof(text) : 0.0; }
// Blocks from here go back through KS_API_FREE; strings from KS_API_STRNEW come from new[] and
// need delete[] instead.
void* KS_API_MALLOC(int size) { return size > 0 ? std::malloc(static_cast<std::size_t>(size)) : nullptr; }
void KS_API_FREE(void* block) { std::free(block); }

char* KS_API_STRNEW(const char* text)
{
    if (!text)
        return nullptr;
    const std::size_t length = std::strlen(text);
    // The extra zeroed byte is the terminator, so copying `length` characters is enough.
    char* copy = new char[length + 1]();
    std::memcpy(copy, text, length);
    return copy;
}

// The buffer must have 64 bytes; the largest float printed with %f takes 47 characters with its
// sign.
char* KS_API_FTOA(float value, char* buffer)
{
    std::snprintf(buffer, 64, "%f", static_cast<double>(value));
    return buffer;
}

// Writes capital digits after a minus sign: −255 in base 16 becomes "-FF". Base 2 needs the
// largest buffer, 34 bytes for INT_MIN with sign and terminator.
char* KS_API_ITOA(int value, char* buffer, int base)
{
    // Base 0 would divide by zero and base 1 would never bring the magnitude down to 0, so both
    // give an empty text.
    if (base < 2 || base > 36)
    {
        buffer[0] = 0;
        return buffer;
    }
    // The magnitude in 64 bits so that INT_MIN has one.
    long long magnitude = value;
    std::size_t at = 0;
    if (magnitude < 0)
    {
        buffer[at++] = '-';
        magnitude = -magnitude;
    }
    char digits[40];
    std::size_t count = 0;
    // The body runs at least once so that 0 yields "0"; the digits come out lowest first and are
    // reversed below.
    do
    {
        digits[count++] = kDigits[magnitude % base];
        magnitude /= base;
    } while (magnitude > 0);
    while (count > 0)
        buffer[at++] = digits[--count];
    buffer[at] = 0;
    return buffer;
}

char* KS_API_IP_INT2STR(unsigned int address, char* buffer)
{
    std::snprintf(buffer, 16, "%d.%d.%d.%d", address & 0xFF, (address >> 8) & 0xFF, (address >> 16) & 0xFF,
                  (address >> 24) & 0xFF);
    return buffer;
}

unsigned int KS_API_IP_STR2INT(const char* dotted)
{
    unsigned int address = 0;
    if (!dotted)
        return 0;
    const char* at = dotted;
    for (int part = 0; part < 4 && *at; ++part)
    {
        char text[16] = {};
        std::size_t length = 0;
        while (at[length] && at[length] != '.')
            ++length;
        // At most 15 characters are copied into the zeroed 16, so atoi always finds a terminator.
        std::memcpy(text, at, length < 15 ? length : 15);
        address |= (static_cast<unsigned int>(std::atoi(text)) & 0xFF) << (8 * part);
        at += length;
        if (*at == '.')
            ++at;
    }
    return address;
}

// Changes only A to Z and leaves other bytes alone. `destination` needs room for the whole text
// and its terminator, and may be `source` itself.
void KS_API_TOLOWER(const char* source, char* destination)
{
    if (!source || !destination)
        return;
    std::size_t i = 0;
    for (; source[i]; ++i)
        destination[i] = source[i] >= 'A' && source[i] <= 'Z' ? static_cast<char>(source[i] + 32) : source[i];
    destination[i] = 0;
}

// Removes leading spaces only; tabs and trailing spaces stay. The text is shifted within its
// buffer, so the pointer to the allocation remains valid.
char* KS_API_STRTRIM(char* text)
{
    if (!text)
        return text;
    std::size_t blanks = 0;
    while (text[blanks] == ' ')
        ++blanks;
    if (blanks > 0)
        std::memmove(text, text + blanks, std::strlen(text + blanks) + 1);
    return text;
}

// Returns the position after the given occurrence: in "a,b,c" the second comma leads to "c". A
// count of 0 or less returns the text itself.
char* KS_API_STRCHRFIND(const char* text, int character, int count)
{
    if (!text)
        return nullptr;
    const char* at = text;
    for (int found = 0; found < count; ++found)
    {
        at = std::strchr(at, character);
        // Searching for character 0 finds the terminator, and stepping past it would leave the
        // text, so that case ends here.
        if (!at || character == 0)
            return nullptr;
        ++at;
    }
    return const_cast<char*>(at);
}

char* KS_API_GetNationality(char* buffer)
{
    std::memcpy(buffer, "CN", 3);
    return buffer;
}

unsigned int KS_API_GET_TIME()
{
    // Loaded once, so that a source removed by another thread cannot turn null between the test
    // and the call.
    const KSTimeSource source = s_timeSource.load();
    return source ? source() : wallClockMs();
}

void KS_API_SetTimeSource(KSTimeSource source) { s_timeSource.store(source); }

int KS_API_GET_RANDOM(const char* text)
{
    std::srand(static_cast<unsigned int>(std::time(nullptr)));
    int value = std::rand();
    if (text)
        for (const char* at = text; *at; ++at)
            value += static_cast<signed char>(*at);
    return value;
}

// --- files -------------------------------------------------------------------------------------

bool KS_API_FILE_PATH(const char* name, char* path, std::size_t size)
{
    if (!name || !m_gAppPath || !path || size == 0)
        return false;
    const int written = std::snprintf(path, size, "%s/%s", m_gAppPath, name);
    // A path cut short counts as a failure, so a wrong file is never opened: 512 bytes allow 511
    // characters.
    return written > 0 && static_cast<std::size_t>(written) < size;
}

// Returns a handle from 1 to 8, or 0 on failure, including when all slots are taken. The lowest
// free slot is reused, so a handle kept after closing may later refer to another file.
int KS_API_FILE_OPEN(const char* name, const char* mode)
{
    int slot = 0;
    while (slot < kFileSlots && s_files[slot])
        ++slot;
    if (slot == kFileSlots || !mode)
        return 0;
    char path[kPathSize];
    if (!KS_API_FILE_PATH(name, path, sizeof path))
        return 0;
    std::FILE* file = std::fopen(path, mode);
    if (!file)
        return 0;
    s_files[slot] = file;
    return slot + 1;
}

// Returns the number of whole elements read, not bytes.
int KS_API_FILE_READ(void* buffer, int elementSize, int count, int handle)
{
    std::FILE* file = fileOf(handle);
    if (!file || !buffer || elementSize <= 0 || count <= 0)
        return 0;
    return static_cast<int>(std::fread(buffer, static_cast<std::size_t>(elementSize), static_cast<std::size_t>(count), file));
}

int KS_API_FILE_WRITE(const void* data, int elementSize, int count, int handle)
{
    std::FILE* file = fileOf(handle);
    if (!file || !data || elementSize <= 0 || count <= 0)
        return 0;
    return static_cast<int>(std::fwrite(data, static_cast<std::size_t>(elementSize), static_cast<std::size_t>(count), file));
}

// Moves the file position: afterwards reading starts at the beginning, wherever it stood before.
int KS_API_FILE_GET_LENGTH(int handle)
{
    std::FILE* file = fileOf(handle);
    if (!file || std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    return length < 0 || length > 0x7FFFFFFF ? -1 : static_cast<int>(length);
}

int KS_API_FILE_CLOSE(int handle)
{
    std::FILE* file = fileOf(handle);
    if (!file)
        return EOF;
    // The slot is freed before fclose, so the handle is invalid afterwards even when closing
    // reports an error.
    s_files[handle - 1] = nullptr;
    return std::fclose(file);
}

// --- field parsing -----------------------------------------------------------------------------

int KS_API_PARSE_DATA(const char* text, char* output, int field, char separator, std::size_t outputSize)
{
    std::size_t length = 0;
    const int first = findField(text, field, separator, length);
    if (output && outputSize > 0)
    {
        // One byte is kept for the terminator, and a longer field is cut: field 1 of "12;345" with
        // a size of 3 stores "34" and still returns its start, 3.
        const std::size_t kept = length < outputSize - 1 ? length : outputSize - 1;
        if (first >= 0)
            std::memcpy(output, text + first, kept);
        output[first >= 0 ? kept : 0] = 0;
    }
    return first;
}

// The result is 0 whether or not the field exists; a missing field shows only as an empty output.
int getValue(const char* text, char* output, int field, char separator, std::size_t outputSize)
{
    KS_API_PARSE_DATA(text, output, field, separator, outputSize);
    return 0;
}

// Allocates the exact size, so nothing is cut. The caller gets a string to delete[] in every case,
// an empty one when the field is missing.
int KS_API_PARSE_DATA_NEW(const char* text, char** output, int field, char separator)
{
    std::size_t length = 0;
    const int first = findField(text, field, separator, length);
    if (output)
    {
        *output = new char[length + 1]();
        if (first >= 0)
            std::memcpy(*output, text + first, length);
    }
    return first;
}

// --- debug output ------------------------------------------------------------------------------

void _KS_DEBUG_OUT(const char* format, ...)
{
    if (!format)
        return;
    std::string message;
    const auto append = [&message](const char* text, std::size_t length) {
        // Cannot go below zero, because no append takes the message past 81919 characters.
        const std::size_t room = kDebugMessageSize - 1 - message.size();
        message.append(text, length < room ? length : room);
    };
    va_list arguments;
    va_start(arguments, format);
    for (const char* at = format; *at && message.size() < kDebugMessageSize - 1; ++at)
    {
        if (*at != '%')
        {
            append(at, 1);
            continue;
        }
        if (!at[1])
            break;
        ++at;
        // Only %d and %s take an argument. Any other character is printed as it is, so "%%" gives
        // "%", while "%5d" prints "5d" and consumes nothing, shifting the arguments that follow.
        if (*at == 'd')
        {
            char digits[40];
            KS_API_ITOA(va_arg(arguments, int), digits, 10);
            append(digits, std::strlen(digits));
        }
        else if (*at == 's')
        {
            // A null string prints nothing but still uses up its argument, which keeps the later
            // ones aligned.
            if (const char* text = va_arg(arguments, const char*))
                append(text, std::strlen(text));
        }
        else
            append(at, 1);
    }
    va_end(arguments);
    if (const KSDebugSink sink = s_debugSink.load())
        sink(message.c_str(), s_debugContext.load());
    else
        std::fputs(message.c_str(), stdout);
}

void KS_DEBUG_SetSink(KSDebugSink sink, void* context)
{
    // Stored before the sink, so a thread that already sees the new sink also finds its context.
    s_debugContext.store(context);
    s_debugSink.store(sink);
}

void KS_DEBUG_INIT() {}
void KS_DEBUG_FINALIZE() {}

// Opens relative to the working directory, not the application path, and empties an older log.
// Until it has been called, KS_DEBUG_SAVE_RECVDATA_LOG writes nothing.
std::FILE* KS_DEBUG_OPEN_RECVDATA_LOG()
{
    if (!s_recvLog)
        s_recvLog = std::fopen("log_recv.txt", "wt");
    return s_recvLog;
}

std::FILE* KS_DEBUG_OPEN_SENDDATA_LOG()
{
    if (!s_sendLog)
        s_sendLog = std::fopen("log_send.txt", "wt");
    return s_sendLog;
}

void KS_DEBUG_SAVE_RECVDATA_LOG(const void* data, int length) { writeDebugLog(s_recvLog, data, length); }
void KS_DEBUG_SAVE_SENDDATA_LOG(const void* data, int length) { writeDebugLog(s_sendLog, data, length); }

void KS_DEBUG_CLOSE_RECVDATA_LOG()
{
    if (s_recvLog)
        std::fclose(s_recvLog);
    // Cleared so that later saves are ignored and the next open starts a new log.
    s_recvLog = nullptr;
}

void KS_DEBUG_CLOSE_SENDDATA_LOG()
{
    if (s_sendLog)
        std::fclose(s_sendLog);
    s_sendLog = nullptr;
}
