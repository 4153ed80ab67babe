/*
 * Chooses which music segment plays next, by walking playlists made of groups and counting down
 * the plays and loops left at each level. A call on the manager finds a playlist, the playlist
 * asks its current group for an element index, and that index selects the PlaylistElement handed
 * back. Loading has a fixed order: Init, then playlists, then their groups, then the elements,
 * since each step looks up what the one before it made. Errors while building do not throw; they
 * clear a validity flag that the caller has to test. Groups also keep the values from before their
 * last step, and state can be copied to another playlist, either whole or as a record of
 * positions.
 */
#include "src/libs/tamber/src/NativePlaylists.h"

#include <climits>
#include <cstdlib>

#include "src/libs/tamber/src/TamberLog.h"

namespace tamber
{

namespace
{

// A count that starts negative never reaches 0; it only must not wrap.
void CountDown(std::int32_t& value)
{
    if (value != INT_MIN)
        --value;
}

} // namespace

// ---- groups ----

SegmentGroup::SegmentGroup(const GroupInfos* infos, std::int32_t groupMode)
{
    // Without infos the header defaults stay: one loop and no plays, so the group hands out
    // nothing.
    if (!infos)
        return;
    // m_selection must agree with the concrete class of the group, because IsRandom reads it and
    // the playlist picks its static_casts by it.
    m_selection = infos->selection;
    m_playsInitial = infos->playCount;
    // When the playlist takes one element from each group in turn, a group gets a single pass and
    // the file's loop count is ignored. The playlist's own loop then starts the next pass through
    // Reset.
    m_loopsInitial = groupMode != 0 ? 1 : infos->loopCount;
    m_loopsLeft = m_previousLoopsLeft = m_loopsInitial;
    m_playsLeft = m_previousPlaysLeft = m_playsInitial;
}

// Copies the base counters only; positions, elements and histories belong to the derived SetState
// overloads, which call this first.
void SegmentGroup::SetState(const SegmentGroup& other)
{
    m_valid = other.m_valid;
    m_selection = other.m_selection;
    m_loopsInitial = other.m_loopsInitial;
    m_playsInitial = other.m_playsInitial;
    m_loopsLeft = other.m_loopsLeft;
    m_playsLeft = other.m_playsLeft;
    m_previousLoopsLeft = other.m_previousLoopsLeft;
    m_previousPlaysLeft = other.m_previousPlaysLeft;
}

SequentialGroup::SequentialGroup(const SequentialGroup& other)
    : SegmentGroup(other), m_elements(other.m_elements), m_position(other.m_position),
      m_previousPosition(other.m_previousPosition)
{
}

// Hands out the element at m_position, then steps on, so m_position is the one to come. With three
// elements, a loop count of 2 and a play count of -1, six calls give the three elements twice and
// the seventh gives -1. The play count starts below 0 there and so never stops the group; a play
// count of 0 would stop it at once.
std::int32_t SequentialGroup::GetGroupElementPosition()
{
    if (m_playsLeft == 0 || m_loopsLeft == 0 || m_elements.empty())
        return -1;
    // A position copied from a longer group by SetState can lie past this group's end; it starts
    // over at the first element.
    if (m_position < 0 || m_position >= GetElementCount())
        m_position = 0;
    const std::int32_t element = m_elements[static_cast<std::size_t>(m_position)];
    m_previousPlaysLeft = m_playsLeft;
    CountDown(m_playsLeft);
    m_previousPosition = m_position;
    ++m_position;
    // The loop is counted when the last element is handed out, not on the following call, so the
    // group already reads as exhausted while its last element plays.
    if (m_position >= GetElementCount())
    {
        m_previousLoopsLeft = m_loopsLeft;
        CountDown(m_loopsLeft);
        m_position = 0;
    }
    return element;
}

std::int32_t SequentialGroup::PeekAtNextGroupElement(GroupPeekMode mode)
{
    // Exhaustion is ignored when the playlist looks ahead to a group it has yet to enter, whose
    // counters may still be those of its last pass.
    if (mode == GROUP_PEEK_HONOUR_EXHAUSTION && (m_playsLeft == 0 || m_loopsLeft == 0))
        return -1;
    if (m_position < 0 || m_position >= GetElementCount())
        return -1;
    return m_elements[static_cast<std::size_t>(m_position)];
}

// Goes back to the first element with the full loop count. The playlist passes 1 when it wraps, so
// a play count limits the plays across all its loops, and 0 only when it is itself reset.
void SequentialGroup::Reset(std::int32_t keepPlays)
{
    m_previousLoopsLeft = m_loopsLeft;
    m_loopsLeft = m_loopsInitial;
    m_previousPosition = m_position;
    m_position = 0;
    if (keepPlays == 0)
    {
        m_previousPlaysLeft = m_playsLeft;
        m_playsLeft = m_playsInitial;
    }
}

// Goes back one step only: the saved values are left as they are, so a second call in a row
// changes nothing.
void SequentialGroup::SetToPreviousState()
{
    m_loopsLeft = m_previousLoopsLeft;
    m_playsLeft = m_previousPlaysLeft;
    m_position = m_previousPosition;
}

void SequentialGroup::GetState(SequentialGroupState* state) const
{
    if (!state)
        return;
    state->loopsLeft = m_loopsLeft;
    state->playsLeft = m_playsLeft;
    state->position = m_position;
    state->previousLoopsLeft = m_previousLoopsLeft;
    state->previousPlaysLeft = m_previousPlaysLeft;
    state->previousPosition = m_previousPosition;
}

// Takes over counters and position but neither the elements nor the initial counts, so this group
// continues with its own elements from the other group's place. The position is not checked here;
// GetGroupElementPosition does that.
void SequentialGroup::SetState(const SequentialGroupState* state)
{
    if (!state)
        return;
    m_loopsLeft = state->loopsLeft;
    m_playsLeft = state->playsLeft;
    m_position = state->position;
    m_previousLoopsLeft = state->previousLoopsLeft;
    m_previousPlaysLeft = state->previousPlaysLeft;
    m_previousPosition = state->previousPosition;
}

// Unlike the overload that takes a record, this one replaces the element list as well, so the
// group becomes a full copy.
void SequentialGroup::SetState(const SequentialGroup& other)
{
    SegmentGroup::SetState(other);
    m_elements = other.m_elements;
    m_position = other.m_position;
    m_previousPosition = other.m_previousPosition;
}

void SequentialGroup::AddElement(std::int32_t elementIndex) { m_elements.push_back(elementIndex); }

RandomGroup::RandomGroup(const GroupInfos* infos, std::int32_t groupMode) : SegmentGroup(infos, groupMode)
{
    // The value from the file is kept beside the working one because AddElement must still know
    // that it was -1.
    m_noRepeatRead = infos ? infos->noRepeat : 0;
    // -1 means that the no-repeat memory is as long as the group; it starts at 0 here and grows by
    // one with each AddElement.
    m_noRepeat = m_noRepeatRead == -1 ? 0 : m_noRepeatRead;
}

// Copies the candidates one by one, so that each group frees its own elements, and starts a new
// pass with an empty history. AddElement neither draws nor sets m_leftInPass, so a group that was
// only loaded has no real draw waiting until it is copied or reset. To carry over a running
// group's draw and history, use SetState.
RandomGroup::RandomGroup(const RandomGroup& other)
    : SegmentGroup(other), m_noRepeat(other.m_noRepeat), m_noRepeatRead(other.m_noRepeatRead),
      m_totalWeight(other.m_totalWeight), m_released(other.m_released)
{
    m_candidates.reserve(other.m_candidates.size());
    for (const RandomGroupElement* source : other.m_candidates)
    {
        RandomGroupElement* copy = TamberNew<RandomGroupElement>(*source);
        if (!copy)
        {
            m_valid = 0;
            break;
        }
        m_candidates.push_back(copy);
    }
    // The count, the pass length and the first draw all depend on the finished candidate list, so
    // they come after the loop.
    m_elementCount = static_cast<std::int32_t>(m_candidates.size());
    m_leftInPass = m_previousLeftInPass = m_elementCount;
    m_next = GetActiveElementIndex();
    m_previousNext = -1;
}

RandomGroup::~RandomGroup() { ReleaseElements(); }

// An element is in either the candidates or the history, never in both, so freeing the two lists
// frees each element once.
void RandomGroup::ReleaseElements()
{
    for (RandomGroupElement* element : m_candidates)
        TamberDelete(element);
    for (RandomGroupElement* element : m_history)
        TamberDelete(element);
    m_candidates.clear();
    m_history.clear();
}

void RandomGroup::AddElement(RandomGroupElement* element)
{
    // A null element means that the caller could not allocate it; the group is marked invalid, and
    // AddPlaylistElement passes that on to the playlist.
    if (!element)
    {
        m_valid = 0;
        return;
    }
    m_candidates.push_back(element);
    m_totalWeight += element->weight;
    ++m_elementCount;
    // With -1 in the file and three elements, m_noRepeat ends at 3: each draw moves an element to
    // the history and none comes back, so a pass plays each element once in random order and then
    // leaves no candidate until Reset.
    if (m_noRepeatRead == -1)
        ++m_noRepeat;
}

// Picks a number below the total weight and walks the running sum until it passes that number.
// With weights 20, 30 and 50 and r = 37, the sums are 20 and then 50, so index 1 is chosen; it
// gets r from 20 to 49, which is 30 chances in 100. An element of weight 0 is never chosen.
// m_totalWeight must equal the sum of the candidates' weights, so code that moves an element in or
// out adjusts it too.
std::int32_t RandomGroup::GetActiveElementIndex() const
{
    // This also keeps the modulo below from dividing by zero.
    if (m_candidates.empty() || m_totalWeight <= 0)
        return -1;
    const std::int32_t r = std::rand() % m_totalWeight;
    std::int32_t sum = 0;
    for (std::size_t i = 0; i < m_candidates.size(); ++i)
    {
        sum += m_candidates[i]->weight;
        if (r < sum)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

// Hands out the candidate that was drawn ahead into m_next, updates the no-repeat memory, and
// draws the one after it. Drawing ahead is what lets PeekAtNextGroupElement name the coming
// element without changing anything.
std::int32_t RandomGroup::GetGroupElementPosition()
{
    if (m_playsLeft == 0 || m_loopsLeft == 0 || m_next < 0 || m_next >= GetCandidateCount())
        return -1;
    RandomGroupElement* drawn = m_candidates[static_cast<std::size_t>(m_next)];
    const std::int32_t result = drawn->elementIndex;
    m_released = 0;
    if (m_noRepeat > 0)
    {
        m_history.push_back(drawn);
        m_totalWeight -= drawn->weight;
        // The last candidate fills the gap, which is quick and harmless to the draw, as the
        // candidates' order has no meaning for the odds. Indexes taken before this line may now
        // name another element.
        m_candidates[static_cast<std::size_t>(m_next)] = m_candidates.back();
        m_candidates.pop_back();
        // The drawn element goes in before the size is tested, so it sits out the next m_noRepeat
        // draws. With m_noRepeat at 1, drawing A leaves a history of A; drawing C makes it A, C,
        // which is one too many, so A is let go and can be drawn again.
        if (static_cast<std::int32_t>(m_history.size()) > m_noRepeat)
        {
            RandomGroupElement* oldest = m_history.front();
            m_history.pop_front();
            m_candidates.push_back(oldest);
            m_totalWeight += oldest->weight;
            m_released = 1;
        }
    }
    m_previousPlaysLeft = m_playsLeft;
    CountDown(m_playsLeft);
    m_previousLeftInPass = m_leftInPass;
    CountDown(m_leftInPass);
    m_previousNext = m_next;
    // A pass is counted in draws: with three elements, the third draw after a Reset brings
    // m_leftInPass to 0 and uses up one loop.
    if (m_leftInPass == 0)
    {
        m_previousLoopsLeft = m_loopsLeft;
        CountDown(m_loopsLeft);
    }
    // The next draw has to wait until the lists and the total weight are final; made earlier, it
    // could pick the element just handed out or an index past the shortened list. It is -1 when no
    // candidate is left.
    m_next = GetActiveElementIndex();
    return result;
}

std::int32_t RandomGroup::PeekAtNextGroupElement(GroupPeekMode)
{
    if (m_next < 0 || m_next >= GetCandidateCount())
        return -1;
    return m_candidates[static_cast<std::size_t>(m_next)]->elementIndex;
}

// Returns the history to the candidates and draws afresh, so the first element of the new pass may
// be the last one of the old. The weights must be added back before the draw, or the returned
// elements could not be reached by it.
void RandomGroup::Reset(std::int32_t keepPlays)
{
    while (!m_history.empty())
    {
        RandomGroupElement* element = m_history.front();
        m_history.pop_front();
        m_candidates.push_back(element);
        m_totalWeight += element->weight;
    }
    m_previousLeftInPass = m_leftInPass;
    m_leftInPass = m_elementCount;
    m_previousNext = m_next;
    m_previousLoopsLeft = m_loopsLeft;
    m_loopsLeft = m_loopsInitial;
    m_next = GetActiveElementIndex();
    if (keepPlays == 0)
    {
        m_previousPlaysLeft = m_playsLeft;
        m_playsLeft = m_playsInitial;
    }
}

// Adds up in 64 bits because the 32-bit m_totalWeight could overflow on the same input: two
// weights of 1500000000 make 3000000000, which is above INT_MAX and is refused. Only candidates
// are counted, so a group whose elements are all in the history fails; the check suits a playlist
// that has not been played yet.
bool RandomGroup::HasDrawableWeights() const
{
    std::int64_t total = 0;
    for (const RandomGroupElement* element : m_candidates)
    {
        if (element->weight < 0)
            return false;
        total += element->weight;
    }
    return total > 0 && total <= INT_MAX;
}

void RandomGroup::SetToPreviousState()
{
    m_loopsLeft = m_previousLoopsLeft;
    m_playsLeft = m_previousPlaysLeft;
    m_next = m_previousNext;
    m_leftInPass = m_previousLeftInPass;
    if (m_noRepeat <= 0)
        return;
    RandomGroupElement* takenOff = nullptr;
    // The last draw appended the element it let go, so that element is at the back. It has to come
    // off before the drawn element is appended there, or the wrong one would be removed.
    if (m_released == 1 && !m_candidates.empty())
    {
        takenOff = m_candidates.back();
        m_candidates.pop_back();
        m_totalWeight -= takenOff->weight;
    }
    if (!m_history.empty())
    {
        RandomGroupElement* newest = m_history.back();
        m_history.pop_back();
        m_candidates.push_back(newest);
        m_totalWeight += newest->weight;
    }
    if (takenOff)
        m_history.push_back(takenOff);
    m_released = 0;
}

// The record borrows the two lists instead of copying them; it must be used before this group
// changes or is destroyed.
void RandomGroup::GetState(RandomGroupState* state) const
{
    if (!state)
        return;
    state->loopsLeft = m_loopsLeft;
    state->playsLeft = m_playsLeft;
    state->next = m_next;
    state->totalWeight = m_totalWeight;
    state->leftInPass = m_leftInPass;
    state->previousLoopsLeft = m_previousLoopsLeft;
    state->previousPlaysLeft = m_previousPlaysLeft;
    state->previousNext = m_previousNext;
    state->previousLeftInPass = m_previousLeftInPass;
    state->candidates = &m_candidates;
    state->history = &m_history;
}

// Replaces both lists with copies of the given elements. The group's own lists are freed first, so
// the arguments must belong to another group. The caller sets m_totalWeight, since it is not
// recomputed here.
void RandomGroup::CopyElementsFrom(const RandomElementVector& candidates, const RandomElementList& history)
{
    ReleaseElements();
    for (const RandomGroupElement* source : candidates)
    {
        RandomGroupElement* copy = TamberNew<RandomGroupElement>(*source);
        if (!copy)
        {
            m_valid = 0;
            return;
        }
        m_candidates.push_back(copy);
    }
    for (const RandomGroupElement* source : history)
    {
        RandomGroupElement* copy = TamberNew<RandomGroupElement>(*source);
        if (!copy)
        {
            m_valid = 0;
            return;
        }
        m_history.push_back(copy);
    }
}

void RandomGroup::SetState(const RandomGroupState* state)
{
    if (!state)
        return;
    m_loopsLeft = state->loopsLeft;
    m_playsLeft = state->playsLeft;
    m_next = state->next;
    m_totalWeight = state->totalWeight;
    m_leftInPass = state->leftInPass;
    m_previousLoopsLeft = state->previousLoopsLeft;
    m_previousPlaysLeft = state->previousPlaysLeft;
    m_previousNext = state->previousNext;
    m_previousLeftInPass = state->previousLeftInPass;
    // The copied elements keep the indexes they had in the source playlist, which is why
    // GetPlaylistElement and PeekAtNextElement check each index against their own element count.
    if (state->candidates && state->history)
        CopyElementsFrom(*state->candidates, *state->history);
}

void RandomGroup::SetState(const RandomGroup& other)
{
    SegmentGroup::SetState(other);
    CopyElementsFrom(other.m_candidates, other.m_history);
    m_elementCount = other.m_elementCount;
    m_noRepeat = other.m_noRepeat;
    m_noRepeatRead = other.m_noRepeatRead;
    m_next = other.m_next;
    m_totalWeight = other.m_totalWeight;
    m_leftInPass = other.m_leftInPass;
    m_previousNext = other.m_previousNext;
    m_previousLeftInPass = other.m_previousLeftInPass;
    m_released = other.m_released;
}

// ---- playlist ----

NativePlaylist::NativePlaylist(const PlaylistInfos* infos)
{
    if (!infos)
        return;
    m_groupMode = infos->groupMode;
    m_loopsInitial = infos->loopCount;
    m_loopsLeft = m_previousLoopsLeft = m_loopsInitial;
}

// Builds new groups and elements, so the copy shares no pointer with the source. If an allocation
// fails, the copy stays partly filled and invalid; what was added so far is freed by its
// destructor.
NativePlaylist::NativePlaylist(const NativePlaylist& other)
    : m_groupMode(other.m_groupMode), m_loopsInitial(other.m_loopsInitial), m_currentGroup(other.m_currentGroup),
      m_currentPosition(other.m_currentPosition), m_loopsLeft(other.m_loopsLeft),
      m_previousGroup(other.m_previousGroup), m_previousPosition(other.m_previousPosition),
      m_previousLoopsLeft(other.m_previousLoopsLeft)
{
    for (const SegmentGroup* group : other.m_groups)
    {
        SegmentGroup* copy = nullptr;
        // The copy constructor must be that of the concrete class, and IsRandom stands in for a
        // virtual clone.
        if (group->IsRandom())
            copy = TamberNew<RandomGroup>(*static_cast<const RandomGroup*>(group));
        else
            copy = TamberNew<SequentialGroup>(*static_cast<const SequentialGroup*>(group));
        if (!copy || !copy->IsValid())
        {
            TamberDelete(copy);
            m_valid = 0;
            return;
        }
        m_groups.push_back(copy);
    }
    for (const PlaylistElement* element : other.m_elements)
    {
        PlaylistElement* copy = TamberNew<PlaylistElement>(*element);
        if (!copy)
        {
            m_valid = 0;
            return;
        }
        m_elements.push_back(copy);
    }
}

NativePlaylist::~NativePlaylist()
{
    for (SegmentGroup* group : m_groups)
        TamberDelete(group);
    for (PlaylistElement* element : m_elements)
        TamberDelete(element);
}

void NativePlaylist::AddGroup(const GroupInfos* infos)
{
    if (!infos)
        return;
    SegmentGroup* group = nullptr;
    // Any selection other than 0 makes a random group, the same test that IsRandom uses later.
    if (infos->selection == 0)
        group = TamberNew<SequentialGroup>(infos, m_groupMode);
    else
        group = TamberNew<RandomGroup>(infos, m_groupMode);
    if (!group)
    {
        m_valid = 0;
        return;
    }
    m_groups.push_back(group);
}

// Adds the element to the playlist and its index to the group. Groups have to be added first, and
// elements must arrive in order: the third one must carry number 2.
void NativePlaylist::AddPlaylistElement(const PlaylistElementInfos* infos)
{
    if (!infos)
        return;
    // The element's number must be its position, and its group must exist.
    if (infos->element != GetElementCount() || infos->group < 0 || infos->group >= GetGroupCount())
    {
        Log("music playlists: element %d of group %d does not fit its playlist (%d elements, %d groups)",
            infos->element, infos->group, GetElementCount(), GetGroupCount());
        m_valid = 0;
        return;
    }
    PlaylistElement* element = TamberNew<PlaylistElement>();
    if (!element)
    {
        m_valid = 0;
        return;
    }
    element->segment = infos->segment;
    element->preEntry = infos->preEntry;
    element->postExit = infos->postExit;
    element->loopCount = infos->loopCount;
    m_elements.push_back(element);
    SegmentGroup* group = m_groups[static_cast<std::size_t>(infos->group)];
    if (group->IsRandom())
    {
        RandomGroupElement* member = TamberNew<RandomGroupElement>();
        // If the allocation failed, the null pointer is still passed on, because AddElement turns
        // it into an invalid group, which the check at the end picks up.
        if (member)
        {
            member->elementIndex = infos->element;
            member->weight = infos->weight;
        }
        static_cast<RandomGroup*>(group)->AddElement(member);
    }
    else
        static_cast<SequentialGroup*>(group)->AddElement(infos->element);
    if (!group->IsValid())
        m_valid = 0;
}

// In group mode 0 a group is played until it is exhausted and then the next one starts; in other
// modes each group gives one element in turn. Take groups with elements 0, 1 and 2, in order and
// with no play limit: the turn order is 0, 2, 1, and then the playlist loop ends. The returned
// element still belongs to the playlist, and adding more elements does not move it.
PlaylistElement* NativePlaylist::GetPlaylistElement()
{
    if (m_loopsLeft == 0 || m_groups.empty())
        return nullptr;
    const std::int32_t groups = GetGroupCount();
    if (m_currentGroup < 0 || m_currentGroup >= groups)
        m_currentGroup = 0;
    std::int32_t e = -1;
    if (m_groupMode == 0)
    {
        e = m_groups[static_cast<std::size_t>(m_currentGroup)]->GetGroupElementPosition();
        if (e == -1)
        {
            m_previousGroup = m_currentGroup;
            ++m_currentGroup;
            if (m_currentGroup >= groups)
            {
                m_currentGroup = 0;
                m_previousLoopsLeft = m_loopsLeft;
                CountDown(m_loopsLeft);
                // The groups are exhausted after a full walk and would give nothing in the next
                // loop. The argument 1 keeps their play counts running.
                for (SegmentGroup* group : m_groups)
                    group->Reset(1);
            }
            // The wrap above may have used up the last loop: a loop count of 1 becomes 0 here, and
            // the playlist gives null until it is reset.
            if (m_loopsLeft == 0)
                return nullptr;
            e = m_groups[static_cast<std::size_t>(m_currentGroup)]->GetGroupElementPosition();
        }
    }
    else
    {
        // One try per group is enough: if none has an element, the playlist's loop is over.
        // Exhausted groups are skipped, so a longer group goes on alone once the others are done.
        for (std::int32_t k = 0; k < groups; ++k)
        {
            e = m_groups[static_cast<std::size_t>(m_currentGroup)]->GetGroupElementPosition();
            m_previousGroup = m_currentGroup;
            m_currentGroup = (m_currentGroup + 1) % groups;
            if (e != -1)
                break;
        }
        if (e == -1)
        {
            m_previousLoopsLeft = m_loopsLeft;
            CountDown(m_loopsLeft);
            for (SegmentGroup* group : m_groups)
                group->Reset(1);
            m_currentGroup = 0;
            if (m_loopsLeft != 0)
            {
                e = m_groups[0]->GetGroupElementPosition();
                // Group 0 has just given the first element of the new loop, so the turn passes to
                // group 1 if there is one.
                m_currentGroup = groups > 1 ? 1 : 0;
                m_previousGroup = 0;
            }
        }
    }
    // Covers -1 from the groups as well as an index that a random group took over from a larger
    // playlist.
    if (e < 0 || e >= GetElementCount())
        return nullptr;
    m_previousPosition = m_currentPosition;
    m_currentPosition = e;
    return m_elements[static_cast<std::size_t>(e)];
}

// Reads an element by number without moving the playlist; it too gives null once the playlist's
// loops are used up.
PlaylistElement* NativePlaylist::GetPlaylistElement(std::int32_t index)
{
    if (index < 0 || index >= GetElementCount() || m_loopsLeft == 0)
        return nullptr;
    return m_elements[static_cast<std::size_t>(index)];
}

// Follows the walk of GetPlaylistElement without changing any counter or position, so it can be
// called repeatedly.
PlaylistElement* NativePlaylist::PeekAtNextElement()
{
    if (m_loopsLeft == 0 || m_groups.empty())
        return nullptr;
    const std::int32_t groups = GetGroupCount();
    // The range correction goes into a local variable because a look ahead must not write
    // m_currentGroup.
    const std::int32_t current = m_currentGroup >= 0 && m_currentGroup < groups ? m_currentGroup : 0;
    std::int32_t e = -1;
    if (m_groupMode == 0)
    {
        e = m_groups[static_cast<std::size_t>(current)]->PeekAtNextGroupElement(GROUP_PEEK_HONOUR_EXHAUSTION);
        if (e == -1)
        {
            if (current + 1 < groups)
                e = m_groups[static_cast<std::size_t>(current + 1)]->PeekAtNextGroupElement(
                    GROUP_PEEK_IGNORE_EXHAUSTION);
            else if (m_loopsLeft != 1)
                e = m_groups[0]->PeekAtNextGroupElement(GROUP_PEEK_IGNORE_EXHAUSTION);
        }
    }
    else
    {
        std::int32_t group = current;
        for (std::int32_t k = 0; k < groups && e == -1; ++k)
        {
            e = m_groups[static_cast<std::size_t>(group)]->PeekAtNextGroupElement(GROUP_PEEK_HONOUR_EXHAUSTION);
            group = (group + 1) % groups;
        }
        if (e == -1 && m_loopsLeft != 1)
            e = m_groups[0]->PeekAtNextGroupElement(GROUP_PEEK_HONOUR_EXHAUSTION);
    }
    if (e < 0 || e >= GetElementCount())
        return nullptr;
    return m_elements[static_cast<std::size_t>(e)];
}

// Before the first draw and after Reset the position is 0, so this gives element 0 although none
// has been handed out yet.
PlaylistElement* NativePlaylist::GetCurrentElement()
{
    if (m_currentPosition < 0 || m_currentPosition >= GetElementCount())
        return nullptr;
    return m_elements[static_cast<std::size_t>(m_currentPosition)];
}

void NativePlaylist::Reset()
{
    m_previousGroup = m_currentGroup;
    m_previousPosition = m_currentPosition;
    m_previousLoopsLeft = m_loopsInitial;
    m_currentGroup = 0;
    m_currentPosition = 0;
    m_loopsLeft = m_loopsInitial;
    // 0 restores the play counts too, unlike the resets made when the playlist wraps.
    for (SegmentGroup* group : m_groups)
        group->Reset(0);
}

void NativePlaylist::SetToPreviousState()
{
    // After a transposition m_previousGroup can be a group number of a longer playlist. If it then
    // lands in m_currentGroup, the next draw or look ahead treats it as group 0.
    if (m_previousGroup >= 0 && m_previousGroup < GetGroupCount())
        m_groups[static_cast<std::size_t>(m_previousGroup)]->SetToPreviousState();
    m_currentGroup = m_previousGroup;
    m_currentPosition = m_previousPosition;
    m_loopsLeft = m_previousLoopsLeft;
}

void NativePlaylist::GetState(PlaylistState* state) const
{
    if (!state)
        return;
    state->currentGroup = m_currentGroup;
    state->currentPosition = m_currentPosition;
    state->loopsLeft = m_loopsLeft;
    state->previousGroup = m_previousGroup;
    state->previousPosition = m_previousPosition;
    state->previousLoopsLeft = m_previousLoopsLeft;
    state->groups = &m_groups;
}

// Continues this playlist from the place another one has reached. The group mode, the initial loop
// count and the elements stay its own, so a later Reset restores its own loops.
void NativePlaylist::SetState(const PlaylistState* state)
{
    if (!state)
        return;
    m_currentGroup = state->currentGroup;
    m_currentPosition = state->currentPosition;
    m_loopsLeft = state->loopsLeft;
    m_previousGroup = state->previousGroup;
    m_previousPosition = state->previousPosition;
    m_previousLoopsLeft = state->previousLoopsLeft;
    if (!state->groups)
        return;
    const std::size_t sourceGroups = state->groups->size();
    for (std::size_t i = 0; i < m_groups.size(); ++i)
    {
        // Playlists paired for a same-position switch match group by group; a group without a
        // counterpart of its kind keeps its own position.
        if (i >= sourceGroups)
            break;
        const SegmentGroup* source = (*state->groups)[i];
        SegmentGroup* target = m_groups[i];
        if (source->IsRandom() != target->IsRandom())
            continue;
        if (source->IsRandom())
        {
            // The record points into the source group's lists, and SetState copies them before the
            // record goes out of scope.
            RandomGroupState record;
            static_cast<const RandomGroup*>(source)->GetState(&record);
            static_cast<RandomGroup*>(target)->SetState(&record);
        }
        else
        {
            SequentialGroupState record;
            static_cast<const SequentialGroup*>(source)->GetState(&record);
            static_cast<SequentialGroup*>(target)->SetState(&record);
        }
    }
    // Positions that no longer fit this playlist start it over.
    if (m_currentGroup < 0 || m_currentGroup >= GetGroupCount())
        m_currentGroup = 0;
}

// Meant for two copies of the same playlist: groups are matched by number, none is added or
// removed, and m_elements stays untouched.
void NativePlaylist::SetState(const NativePlaylist& other)
{
    m_valid = other.m_valid;
    m_groupMode = other.m_groupMode;
    m_loopsInitial = other.m_loopsInitial;
    m_currentGroup = other.m_currentGroup;
    m_currentPosition = other.m_currentPosition;
    m_loopsLeft = other.m_loopsLeft;
    m_previousGroup = other.m_previousGroup;
    m_previousPosition = other.m_previousPosition;
    m_previousLoopsLeft = other.m_previousLoopsLeft;
    // The groups' positions, draws and histories come along: a rewind that replays the music from
    // a snapshot must choose the same segments as the music it replaces.
    const std::size_t count = m_groups.size() < other.m_groups.size() ? m_groups.size() : other.m_groups.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        SegmentGroup* group = m_groups[i];
        const SegmentGroup* source = other.m_groups[i];
        if (group->IsRandom() && source->IsRandom())
            static_cast<RandomGroup*>(group)->SetState(*static_cast<const RandomGroup*>(source));
        else if (!group->IsRandom() && !source->IsRandom())
            static_cast<SequentialGroup*>(group)->SetState(*static_cast<const SequentialGroup*>(source));
        else
            group->SetState(*source);
    }
}

// Checks what drawing relies on: no empty group, weights that can be drawn by, and segment numbers
// from 0 to segmentCount - 1. It stops and logs at the first failure.
bool NativePlaylist::Validate(std::int32_t segmentCount) const
{
    for (const SegmentGroup* group : m_groups)
    {
        if (group->GetElementCount() == 0)
        {
            Log("music playlists: a group has no element");
            return false;
        }
        if (group->IsRandom() && !static_cast<const RandomGroup*>(group)->HasDrawableWeights())
        {
            Log("music playlists: a random group has no weight to draw by");
            return false;
        }
    }
    for (const PlaylistElement* element : m_elements)
        if (element->segment < 0 || element->segment >= segmentCount)
        {
            Log("music playlists: an element names segment %d of %d", element->segment, segmentCount);
            return false;
        }
    return true;
}

const SegmentGroup* NativePlaylist::GetGroup(std::int32_t index) const
{
    if (index < 0 || index >= GetGroupCount())
        return nullptr;
    return m_groups[static_cast<std::size_t>(index)];
}

// ---- manager ----

NativePlaylistsManager::NativePlaylistsManager(const NativePlaylistsManager& other) : m_spare(other.m_spare)
{
    if (!other.m_valid || other.m_count <= 0 || !other.m_playlists)
    {
        m_valid = 0;
        return;
    }
    m_playlists = static_cast<NativePlaylist**>(TamberAlloc(sizeof(NativePlaylist*) *
                                                            static_cast<std::size_t>(other.m_capacity)));
    if (!m_playlists)
    {
        m_valid = 0;
        return;
    }
    m_capacity = other.m_capacity;
    // Copies keep their slot numbers and empty slots are passed over, because playlists are
    // addressed by slot; m_count is the number of filled slots, not the array size.
    for (std::int32_t i = 0; i < other.m_capacity; ++i)
    {
        if (!other.m_playlists[i])
            continue;
        NativePlaylist* copy = TamberNew<NativePlaylist>(*other.m_playlists[i]);
        if (!copy || !copy->IsValid())
        {
            TamberDelete(copy);
            m_valid = 0;
            return;
        }
        m_playlists[i] = copy;
        ++m_count;
    }
}

NativePlaylistsManager::~NativePlaylistsManager() { Release(); }

// Sets the pointer and both counts back as well, so that Init can build a new table after it and
// the destructor can run later without freeing twice.
void NativePlaylistsManager::Release()
{
    if (m_playlists)
        for (std::int32_t i = 0; i < m_capacity; ++i)
            TamberDelete(m_playlists[i]);
    TamberFree(m_playlists);
    m_playlists = nullptr;
    m_count = 0;
    m_capacity = 0;
}

// The result counts as valid but has no table, so IsComplete and Validate still return false.
void NativePlaylistsManager::Clear()
{
    Release();
    m_valid = 1;
}

// Drops any earlier playlists and makes a table with a fixed number of slots. The table does not
// grow afterwards, so count must cover the highest index given to AddPlaylist. A count of 0 or
// less makes the manager invalid.
void NativePlaylistsManager::Init(std::int32_t count)
{
    Release();
    m_valid = 1;
    if (count <= 0)
    {
        m_valid = 0;
        return;
    }
    m_playlists = static_cast<NativePlaylist**>(TamberAlloc(sizeof(NativePlaylist*) * static_cast<std::size_t>(count)));
    if (!m_playlists)
    {
        m_valid = 0;
        return;
    }
    m_capacity = count;
}

void NativePlaylistsManager::AddPlaylist(std::int32_t index, const PlaylistInfos* infos)
{
    // A slot can be filled only once; a repeated index is an error and leaves the first playlist
    // in place.
    if (!m_playlists || index < 0 || index >= m_capacity || m_playlists[index])
    {
        m_valid = 0;
        return;
    }
    NativePlaylist* playlist = TamberNew<NativePlaylist>(infos);
    if (!playlist)
    {
        m_valid = 0;
        return;
    }
    m_playlists[index] = playlist;
    ++m_count;
}

void NativePlaylistsManager::AddGroup(const GroupInfos* infos)
{
    NativePlaylist* playlist = infos ? GetPlaylist(infos->playlist) : nullptr;
    if (!playlist)
    {
        Log("music playlists: a group names playlist %d of %d", infos ? infos->playlist : -1, m_count);
        m_valid = 0;
        return;
    }
    playlist->AddGroup(infos);
    m_valid = playlist->IsValid() ? 1 : 0;
}

void NativePlaylistsManager::AddPlaylistElement(const PlaylistElementInfos* infos)
{
    NativePlaylist* playlist = infos ? GetPlaylist(infos->playlist) : nullptr;
    if (!playlist)
    {
        Log("music playlists: an element names playlist %d of %d", infos ? infos->playlist : -1, m_count);
        m_valid = 0;
        return;
    }
    playlist->AddPlaylistElement(infos);
    m_valid = playlist->IsValid() ? 1 : 0;
}

bool NativePlaylistsManager::IsComplete() const
{
    if (!m_playlists)
        return false;
    for (std::int32_t i = 0; i < m_capacity; ++i)
        if (!m_playlists[i])
            return false;
    return true;
}

// The completeness test must come first, because the loop uses each slot without a null check.
bool NativePlaylistsManager::Validate(std::int32_t segmentCount) const
{
    if (!m_valid || !IsComplete())
        return false;
    for (std::int32_t i = 0; i < m_capacity; ++i)
        if (!m_playlists[i]->Validate(segmentCount))
            return false;
    return true;
}

// Null covers both a number out of range and a slot that has not been filled, so callers need only
// one test.
NativePlaylist* NativePlaylistsManager::GetPlaylist(std::int32_t playlist) const
{
    if (!m_playlists || playlist < 0 || playlist >= m_capacity)
        return nullptr;
    return m_playlists[playlist];
}

// Only PLAYLIST_ELEMENT_NEXT moves the playlist on; the other two modes just read, and index
// matters to PLAYLIST_ELEMENT_AT_INDEX alone. An unknown mode gives null.
PlaylistElement* NativePlaylistsManager::GetPlaylistElement(std::int32_t playlist, std::int32_t mode,
                                                            std::int32_t index)
{
    NativePlaylist* list = GetPlaylist(playlist);
    if (!list)
        return nullptr;
    switch (mode)
    {
    case PLAYLIST_ELEMENT_NEXT:
        return list->GetPlaylistElement();
    case PLAYLIST_ELEMENT_CURRENT:
        return list->GetCurrentElement();
    case PLAYLIST_ELEMENT_AT_INDEX:
        return list->GetPlaylistElement(index);
    default:
        return nullptr;
    }
}

PlaylistElement* NativePlaylistsManager::PeekAtNextPlaylistElement(std::int32_t playlist)
{
    NativePlaylist* list = GetPlaylist(playlist);
    return list ? list->PeekAtNextElement() : nullptr;
}

void NativePlaylistsManager::ResetPlaylist(std::int32_t playlist)
{
    if (NativePlaylist* list = GetPlaylist(playlist))
        list->Reset();
}

void NativePlaylistsManager::SetPlaylistToPreviousState(std::int32_t playlist)
{
    if (NativePlaylist* list = GetPlaylist(playlist))
        list->SetToPreviousState();
}

// Copies state into playlists that already exist and allocates no new ones, so the target should
// be a copy of the same manager; a slot filled on one side only is left alone.
void NativePlaylistsManager::SetState(const NativePlaylistsManager& other)
{
    m_valid = other.m_valid;
    m_spare = other.m_spare;
    const std::int32_t count = m_capacity < other.m_capacity ? m_capacity : other.m_capacity;
    for (std::int32_t i = 0; i < count; ++i)
        if (m_playlists[i] && other.m_playlists[i])
            m_playlists[i]->SetState(*other.m_playlists[i]);
}

void NativePlaylistsManager::TransposePlaylistParameters(std::int32_t from, std::int32_t to)
{
    // The test is necessary: with the same playlist on both sides, the record would point at the
    // very lists that CopyElementsFrom frees before it reads them.
    if (from == to)
        return;
    NativePlaylist* source = GetPlaylist(from);
    NativePlaylist* target = GetPlaylist(to);
    if (!source || !target)
        return;
    PlaylistState state;
    source->GetState(&state);
    target->SetState(&state);
}

} // namespace tamber
