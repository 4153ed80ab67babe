#pragma once
// The playlists of an interactive-music file. Each music state plays a playlist: a list of
// elements (a segment with its loop count and lead-in/tail options) arranged in groups. A group
// hands out its elements in order or by weighted chance with a no-repeat memory; the playlist walks
// its groups one after another or one element from each in turn, as often as its loop count says.
// Each decoder cursor and each of its snapshots owns a deep copy, so that instances and rewinds
// keep separate positions.

#include <cstdint>
#include <deque>
#include <vector>

#include "src/libs/tamber/src/TamberMemory.h"

namespace tamber
{

struct PlaylistElement
{
    std::int32_t segment = -1;
    // 0 in the playlist; the music engine overwrites it in its own copy with a rule's switch type.
    std::int32_t switchType = 0;
    std::int32_t preEntry = 0;
    std::int32_t postExit = 0;
    std::int32_t loopCount = 1;
};

// The file's records, as read.
struct PlaylistInfos
{
    std::int32_t groupMode = 0;
    std::int32_t loopCount = 1;
};

struct GroupInfos
{
    std::int32_t playlist = 0;
    std::int32_t unused = 0;
    std::int32_t selection = 0;
    std::int32_t noRepeat = 0;
    std::int32_t loopCount = 0;
    std::int32_t playCount = 0;
};

struct PlaylistElementInfos
{
    std::int32_t playlist = 0;
    std::int32_t element = 0;
    std::int32_t group = 0;
    std::int32_t segment = 0;
    std::int32_t preEntry = 0;
    std::int32_t postExit = 0;
    std::int32_t loopCount = 0;
    std::int32_t weight = 0;
};

struct RandomGroupElement
{
    std::int32_t elementIndex = 0;
    std::int32_t weight = 0;
};

template <class T> using TamberVector = std::vector<T, TamberAllocator<T>>;
using RandomElementVector = TamberVector<RandomGroupElement*>;
using RandomElementList = std::deque<RandomGroupElement*, TamberAllocator<RandomGroupElement*>>;

struct SequentialGroupState
{
    std::int32_t loopsLeft = 0, playsLeft = 0, position = 0;
    std::int32_t previousLoopsLeft = 0, previousPlaysLeft = 0, previousPosition = 0;
};

struct RandomGroupState
{
    std::int32_t loopsLeft = 0, playsLeft = 0, next = 0, totalWeight = 0, leftInPass = 0;
    std::int32_t previousLoopsLeft = 0, previousPlaysLeft = 0, previousNext = 0, previousLeftInPass = 0;
    const RandomElementVector* candidates = nullptr;
    const RandomElementList* history = nullptr;
};

// Mode 0 honours exhaustion; mode 1 (looking past the end of a group) does not.
enum GroupPeekMode : std::int32_t
{
    GROUP_PEEK_HONOUR_EXHAUSTION = 0,
    GROUP_PEEK_IGNORE_EXHAUSTION = 1
};

class SegmentGroup
{
public:
    SegmentGroup(const GroupInfos* infos, std::int32_t groupMode);
    SegmentGroup(const SegmentGroup& other) = default;
    SegmentGroup& operator=(const SegmentGroup&) = delete;
    virtual ~SegmentGroup() = default;

    // The next element index, advancing; -1 when the group has none to give.
    virtual std::int32_t GetGroupElementPosition() = 0;
    virtual std::int32_t PeekAtNextGroupElement(GroupPeekMode mode) = 0;
    // Starts over; with keepPlays 0 the play count is restored too.
    virtual void Reset(std::int32_t keepPlays) = 0;
    // The base counters of another group (snapshots).
    void SetState(const SegmentGroup& other);
    // Undoes the last GetGroupElementPosition.
    virtual void SetToPreviousState() = 0;
    // Element count of the group.
    virtual std::int32_t GetElementCount() const = 0;

    std::int32_t GetSelectMode() const { return m_selection; }
    bool IsValid() const { return m_valid != 0; }
    bool IsRandom() const { return m_selection != 0; }

protected:
    std::uint8_t m_valid = 1;
    std::int32_t m_selection = 0;
    std::int32_t m_loopsInitial = 1;
    std::int32_t m_playsInitial = 0;
    std::int32_t m_loopsLeft = 1;
    std::int32_t m_playsLeft = 0;
    std::int32_t m_previousLoopsLeft = 1;
    std::int32_t m_previousPlaysLeft = 0;
};

class SequentialGroup : public SegmentGroup
{
public:
    SequentialGroup(const GroupInfos* infos, std::int32_t groupMode) : SegmentGroup(infos, groupMode) {}
    SequentialGroup(const SequentialGroup& other);

    std::int32_t GetGroupElementPosition() override;
    std::int32_t PeekAtNextGroupElement(GroupPeekMode mode) override;
    void Reset(std::int32_t keepPlays) override;
    void SetToPreviousState() override;
    std::int32_t GetElementCount() const override { return static_cast<std::int32_t>(m_elements.size()); }
    void GetState(SequentialGroupState* state) const;
    void SetState(const SequentialGroupState* state);
    void SetState(const SequentialGroup& other);
    using SegmentGroup::SetState;
    void AddElement(std::int32_t elementIndex);

private:
    TamberVector<std::int32_t> m_elements;
    std::int32_t m_position = 0;
    std::int32_t m_previousPosition = 0;
};

class RandomGroup : public SegmentGroup
{
public:
    RandomGroup(const GroupInfos* infos, std::int32_t groupMode);
    RandomGroup(const RandomGroup& other);
    ~RandomGroup() override;

    std::int32_t GetGroupElementPosition() override;
    std::int32_t PeekAtNextGroupElement(GroupPeekMode mode) override;
    void Reset(std::int32_t keepPlays) override;
    void SetToPreviousState() override;
    std::int32_t GetElementCount() const override { return m_elementCount; }
    void GetState(RandomGroupState* state) const;
    void SetState(const RandomGroupState* state);
    void SetState(const RandomGroup& other);
    using SegmentGroup::SetState;
    // Takes ownership of the element; false (and the group invalid) without memory.
    void AddElement(RandomGroupElement* element);
    // A weighted draw among the candidates; -1 without candidates or weight.
    std::int32_t GetActiveElementIndex() const;
    std::int32_t GetTotalWeight() const { return m_totalWeight; }
    std::int32_t GetCandidateCount() const { return static_cast<std::int32_t>(m_candidates.size()); }
    // No negative weight, and some weight to draw by.
    bool HasDrawableWeights() const;

private:
    void ReleaseElements();
    void CopyElementsFrom(const RandomElementVector& candidates, const RandomElementList& history);

    RandomElementVector m_candidates;
    RandomElementList m_history;
    std::int32_t m_elementCount = 0;
    std::int32_t m_noRepeat = 0;
    std::int32_t m_noRepeatRead = 0;
    std::int32_t m_next = 0;
    std::int32_t m_totalWeight = 0;
    std::int32_t m_leftInPass = 0;
    std::int32_t m_previousNext = 0;
    std::int32_t m_previousLeftInPass = 0;
    std::int32_t m_released = 0;
};

struct PlaylistState;

class NativePlaylist
{
public:
    explicit NativePlaylist(const PlaylistInfos* infos);
    NativePlaylist(const NativePlaylist& other);
    NativePlaylist& operator=(const NativePlaylist&) = delete;
    ~NativePlaylist();

    void AddGroup(const GroupInfos* infos);
    void AddPlaylistElement(const PlaylistElementInfos* infos);
    // The next element, advancing; null when the playlist has no more.
    PlaylistElement* GetPlaylistElement();
    PlaylistElement* GetPlaylistElement(std::int32_t index);
    PlaylistElement* PeekAtNextElement();
    PlaylistElement* GetCurrentElement();
    std::int32_t GetCurrentPosition() const { return m_currentPosition; }
    void Reset();
    void SetToPreviousState();
    void GetState(PlaylistState* state) const;
    // Transposition: the position of another playlist, group by group.
    void SetState(const PlaylistState* state);
    // Snapshots: the counters and the groups' base counters.
    void SetState(const NativePlaylist& other);
    bool IsValid() const { return m_valid != 0; }
    std::int32_t GetGroupCount() const { return static_cast<std::int32_t>(m_groups.size()); }
    std::int32_t GetElementCount() const { return static_cast<std::int32_t>(m_elements.size()); }
    const SegmentGroup* GetGroup(std::int32_t index) const;
    std::int32_t GetLoopsLeft() const { return m_loopsLeft; }
    // Every group holds elements and can draw, every element names an existing segment and
    // plays at least once (a negative loop count repeats it without end).
    bool Validate(std::int32_t segmentCount) const;

private:
    std::uint8_t m_valid = 1;
    std::int32_t m_groupMode = 0;
    std::int32_t m_loopsInitial = 1;
    std::int32_t m_currentGroup = 0;
    std::int32_t m_currentPosition = 0;
    std::int32_t m_loopsLeft = 1;
    std::int32_t m_previousGroup = 0;
    std::int32_t m_previousPosition = 0;
    std::int32_t m_previousLoopsLeft = 1;
    TamberVector<SegmentGroup*> m_groups;
    TamberVector<PlaylistElement*> m_elements;
};

struct PlaylistState
{
    std::int32_t currentGroup = 0, currentPosition = 0, loopsLeft = 0;
    std::int32_t previousGroup = 0, previousPosition = 0, previousLoopsLeft = 0;
    const TamberVector<SegmentGroup*>* groups = nullptr;
};

enum PlaylistElementMode : std::int32_t
{
    PLAYLIST_ELEMENT_NEXT = 0,
    PLAYLIST_ELEMENT_CURRENT = 1,
    PLAYLIST_ELEMENT_AT_INDEX = 2
};

class NativePlaylistsManager
{
public:
    NativePlaylistsManager() = default;
    // Deep copy; an empty or failed copy is invalid.
    NativePlaylistsManager(const NativePlaylistsManager& other);
    NativePlaylistsManager& operator=(const NativePlaylistsManager&) = delete;
    ~NativePlaylistsManager();

    void Init(std::int32_t count);
    // No playlists, valid again.
    void Clear();
    void AddPlaylist(std::int32_t index, const PlaylistInfos* infos);
    void AddGroup(const GroupInfos* infos);
    void AddPlaylistElement(const PlaylistElementInfos* infos);
    bool IsValid() const { return m_valid != 0; }
    std::int32_t GetNbPlaylists() const { return m_count; }
    // Every slot from Init holds a playlist.
    bool IsComplete() const;

    PlaylistElement* GetPlaylistElement(std::int32_t playlist, std::int32_t mode, std::int32_t index);
    PlaylistElement* PeekAtNextPlaylistElement(std::int32_t playlist);
    void ResetPlaylist(std::int32_t playlist);
    void SetPlaylistToPreviousState(std::int32_t playlist);
    void SetState(const NativePlaylistsManager& other);
    void TransposePlaylistParameters(std::int32_t from, std::int32_t to);
    NativePlaylist* GetPlaylist(std::int32_t playlist) const;
    // A playlist in every slot, each one valid for the file's segments.
    bool Validate(std::int32_t segmentCount) const;

private:
    void Release();

    std::uint8_t m_valid = 1;
    std::int32_t m_spare = 0;
    std::int32_t m_count = 0;
    std::int32_t m_capacity = 0;
    NativePlaylist** m_playlists = nullptr;
};

} // namespace tamber
