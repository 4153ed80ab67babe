#pragma once
// The friends service: the number of friends, a page of friends with their details, and adding,
// confirming and deleting friends. The list holds as many friends as the reply's count says;
// those the reply does not carry answer with empty values. Accessors answer only for an index
// inside the list; after a count reply there is no list, and they answer with their defaults.

#include <string>
#include <vector>

#include "src/libs/Kestrel/src/Online/Common/KestrelWebComponent.h"

class KestrelUserFriend : public KestrelWebComponent
{
public:
    KestrelUserFriend();
    ~KestrelUserFriend() override;

    int sendGetUserFriendsCount();
    int sendGetUserFriends(int a, int c);
    int sendAddUserFriend(const char* name, const char* message, bool byUserName);
    int sendConfirmUserFriend(const char* name, int accept, bool byUserName);
    int sendDelUserFriend(const char* name, bool byUserName);

    void OnUpdateSuccess(int functionId) override;

    int GetFriendsCount() const { return m_count; }
    const char* GetUserNumber(int index) const;
    const char* GetName(int index) const;
    const char* GetCountry(int index) const;
    double GetReputation(int index) const;
    int GetBadReputationCount(int index) const;
    int GetGoodReputationCount(int index) const;
    int GetTotalTrophyScore(int index) const;
    int GetState(int index) const;
    const char* GetCurrentGame(int index) const;
    int GetTrophy(int index) const;
    const char* GetLanguage(int index) const;
    const char* GetAvatarKey(int index) const;
    const char* GetAvatarLastUpdate(int index) const;

private:
    void ReadFriendList(const char* rest, int length);

    struct Friend
    {
        std::string userNumber;
        std::string name;
        std::string country;
        double reputation = 0.0;
        int badReputation = 0;
        int goodReputation = 0;
        int totalTrophyScore = 0;
        int state = 0;
        std::string currentGame;
        int trophy = 0;
        std::string language;
        std::string avatarKey;
        std::string avatarLastUpdate;
    };

    const Friend* At(int index) const;
    void Clear();

    int m_count = 0;
    // Set by a list reply: friends from m_friends.size() to m_count − 1 are empty ones.
    bool m_hasList = false;
    std::vector<Friend> m_friends;
};
