/*
 * Builds numbered requests to the online service and keeps the values of the replies for the
 * caller to read. A send method puts its arguments into a request text that the base class sends
 * by GET or POST, and the function id in that text is the one by which the reply is later told
 * apart. OnUpdateSuccess is the entry for replies, and the private Read methods take a reply's
 * fields into the members. The accessors send nothing: they show what the last matching reply
 * left, or the initial value before it. Avatar replies about another user go to members of their
 * own.
 */
#pragma once
// The user service: a user's profile and account (information and its update, country, e-mail,
// password and user-name changes, password retrieval, user-id lookup, state, reputation, best
// score, trophies, the games a user plays, stored data, the general conditions and the chat
// warning), and the pictures and feeds: avatars, trophy and game icons, the advertisement feed
// with its attachment, and the live feeds.
//
// Replies about another user may begin with "n|<name>|": the name becomes the other user's name
// and the reply's own values follow it.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "src/libs/Kestrel/src/Online/Common/KestrelFields.h"
#include "src/libs/Kestrel/src/Online/Common/KestrelWebComponent.h"

// A forward declaration is enough for the pointer and the reference used below. Code that looks
// inside the feed has to include the feed's own header.
class rss;

class KestrelUser : public KestrelWebComponent
{
public:
    KestrelUser();
    // Defined out of line because destroying m_advFeed needs the complete rss type, which is only
    // declared in this header.
    ~KestrelUser() override;

    // --- profile and account ---
    int sendGetUserInfo(const char* name, bool byUserName);
    int sendUpdateUserInfo(const char* email, int emailFlag, const char* country, const char* firstName,
                           const char* lastName, int sex, const char* birthday);
    int sendGetCountry(const char* user, const char* name, bool nf);
    int sendChangeCountry(const char* user, const char* password, const char* country);
    int sendChangeEmail(const char* user, const char* password, const char* email);
    int sendChangePassword(const char* user, const char* password, const char* newPassword, const char* confirmation);
    int sendChangeUserName(const char* user, const char* password, const char* newName, bool o);
    int sendRetrievalPassword(const char* user);
    int sendGetUserUID(const char* name, bool byUserName);
    int sendGetUsedApp(const char* user);
    int sendGetGeneralConditions(const char* language);
    int sendSetUserState(int state);
    int sendGetUserState(const char* name, bool byUserName);
    int sendSetUserMind(const char* mind);
    int sendGetReputation(const char* name, bool byUserName);
    int sendPointUserReputation(const char* name, int r, bool byUserName);
    int sendGetUserBestScore(const char* name, bool byUserName);
    int sendAwardTrophy(const int* trophyIds, int count);
    int sendGetGameTrophyList(int p);
    int sendGetUserGameTrophyList(int p, const char* name, bool byUserName);
    int sendGetUserGameList(const char* name, int d, int l, bool byUserName);
    int sendSetUserStoreData(const char* key, const char* data);
    int sendGetUserStoreData(const char* key, const char* name, bool byUserName);
    int sendDelUserStoreData(const char* key);
    int sendGetChatWarning();

    // --- avatars, icons and feeds ---
    int sendGetUserAvatar(const char* name, bool byUserName);
    int sendUploadUserAvatar(const char* data);
    int sendDownloadUserAvatar(const char* key);
    int sendDelUserAvatar(const char* key);
    int sendGetUserAvatarList();
    // The value of rt is kept in m_trophyIconType as well as sent, because the reply is taken
    // apart according to it.
    int sendGetTrophyIcon(int t, int rt);
    int sendGetGameIcon(int p, const char* pn);
    int sendGetAdvRSS(int p);
    int sendGetAdvAttachment(int a);
    int sendGetLiveFeeds(int c);

    // Replies are told apart by functionId alone. ReadMediaReply answers false for an id it does
    // not handle, so its result shows whether the reply still needs another reader.
    void OnUpdateSuccess(int functionId) override;

    // --- profile accessors ---
    const char* getUserID() const { return m_userId.Get(); }
    const char* getUserName() const { return m_userName.Get(); }
    const char* getEmail() const { return m_email.Get(); }
    bool getEmailFlag() const { return m_emailFlag; }
    const char* getCountry() const { return m_country.Get(); }
    const char* getFirstName() const { return m_firstName.Get(); }
    const char* getLastName() const { return m_lastName.Get(); }
    bool getSex() const { return m_sex; }
    const char* getBirthday() const { return m_birthday.Get(); }
    int getOnlineTime() const { return m_onlineTime; }
    int getTotalTrophy() const { return m_totalTrophies; }
    const char* getExtraText() const { return m_extraText.Get(); }
    // Stays -1 until a state has been stored.
    int getCurrentUserState() const { return m_currentState; }
    const char* getUserStateText() const { return m_stateText.Get(); }
    int getUserStateValue() const { return m_stateValue; }
    double getUserReputation() const { return m_reputation; }
    int getUserBadReputationCount() const { return m_badReputation; }
    int getUserGoodReputationCount() const { return m_goodReputation; }
    int getUserBestScore() const { return m_bestScore; }
    const char* getUserData() const { return m_userData.Get(); }
    // One name is shared by the replies that carry the "n" prefix, so read it before the next such
    // reply replaces it. An avatar reply with content empties it first, and without the prefix it
    // stays empty.
    const char* getOtherUserName() const { return m_otherUserName.Get(); }
    const char* getUserUIDReply() const { return m_userIdReply.Get(); }
    // The general conditions' d and t texts.
    const char* getGeneralConditionsD() const { return m_conditionsD.Get(); }
    const char* getGeneralConditionsT() const { return m_conditionsT.Get(); }
    const char* getChatWarning() const { return m_chatWarning.Get(); }
    // The count comes from the list itself, so valid indexes run from 0 to one less than this.
    int getNumberUserGameList() const { return static_cast<int>(m_games.size()); }
    const char* getUserGamePID(int index) const;
    const char* getUserGameName(int index) const;
    int getUserGameTrophy(int index) const;
    void setPassword(const char* password);
    const char* getPassword() const { return m_password.Get(); }

    // --- avatar, icon and feed accessors ---
    const char* getUserAvatarKey() const { return m_avatarKey.Get(); }
    const char* getUserAvatarLastUpdate() const { return m_avatarLastUpdate.Get(); }
    // Picture data is kept as the text that arrived; nothing here decodes it.
    const char* getUserAvatarData() const { return m_avatarData.Get(); }
    const char* getOtherUserAvatarKey() const { return m_otherAvatarKey.Get(); }
    const char* getOtherUserAvatarLastUpdate() const { return m_otherAvatarLastUpdate.Get(); }
    const char* getOtherUserAvatarData() const { return m_otherAvatarData.Get(); }
    // Bounds the index for the three avatar list accessors below, which check it themselves too.
    int getAvatarCount() const { return static_cast<int>(m_avatars.size()); }
    const char* getAvatarKey(int index) const;
    const char* getAvatarLastUpdate(int index) const;
    int getAvatarStatus(int index) const;
    // The type of the last accepted request, not of the last reply; -1 before the first request.
    int getTrophyIconType() const { return m_trophyIconType; }
    const char* getFirstTrophyIcon() const { return m_firstTrophyIcon.Get(); }
    const char* getSecondTrophyIcon() const { return m_secondTrophyIcon.Get(); }
    const char* getGameIcon() const { return m_gameIcon.Get(); }
    const char* getGameIconCode() const { return m_gameIconCode.Get(); }
    int getGameIconNumber() const { return m_gameIconNumber; }
    // Dereferences m_advFeed without a check, so the pointer must be set for the whole life of the
    // object.
    const rss& getAdvRSS() const { return *m_advFeed; }
    const char* getAdvAttachment() const { return m_advAttachment.Get(); }
    // -1 before the first reply. A reply's zero or negative count is passed on unchanged, so test
    // for a value above zero before looping.
    int getLiveFeedCount() const { return m_liveFeedCount; }
    const char* getLiveFeedFirst(int index) const;
    const char* getLiveFeedSecond(int index) const;

private:
    struct Game
    {
        std::string productId;
        std::string name;
        int trophies = 0;
    };
    // One entry of the avatar list, sent as three values joined by '^' in the order of these
    // members.
    struct Avatar
    {
        std::string key;
        std::string lastUpdate;
        int status = 0;
    };
    // One live feed entry, sent as two values joined by '^'.
    struct LiveFeed
    {
        std::string first;
        std::string second;
    };

    // Reports a missing argument: nothing is sent and the result is 0.
    int Refuse(int functionId, int code = -100);
    // "|un|<name>|" or "|n|<name>|" for a given name, formatted in 127 characters.
    static std::string NameSuffix(const char* name, bool byUserName);
    // A view into the reply held by the base class, not a copy. It must not be kept after that
    // reply is replaced; text to be kept has to be stored in a member first.
    std::string_view RestText() const { return std::string_view(Rest(), static_cast<std::size_t>(RestLength())); }
    // Takes the "n|<name>|" prefix into the other user's name; the index of the first own field.
    std::size_t ReadNamePrefix(const KestrelFields& fields);

    void ReadUserInfo(const KestrelFields& fields);
    void ReadGeneralConditions();
    void ReadUserState(const KestrelFields& fields);
    void ReadGameList(const KestrelFields& fields);
    // The media replies (avatars, icons, feeds); false for another id.
    bool ReadMediaReply(int functionId, const KestrelFields& fields);
    // Handles both the own avatar and another user's; the "n" prefix decides which pair of members
    // is written.
    void ReadAvatar(const KestrelFields& fields);
    // Field 0 is the count and the entries follow from field 1 on.
    void ReadLiveFeeds(const KestrelFields& fields);

    KestrelText m_userId;
    KestrelText m_userName;
    KestrelText m_email;
    bool m_emailFlag = false;
    KestrelText m_country;
    // Key and last update belong together, but a reply may carry just one of them, and then the
    // other keeps its earlier value.
    KestrelText m_avatarKey;
    KestrelText m_avatarLastUpdate;
    double m_reputation = 0.0;
    KestrelText m_firstName;
    KestrelText m_lastName;
    bool m_sex = false;
    KestrelText m_birthday;
    int m_onlineTime = 0;
    int m_totalTrophies = 0;
    KestrelText m_extraText;
    KestrelText m_otherUserName;
    int m_currentState = -1;
    KestrelText m_stateText;
    // -1 marks that no value has been stored, which keeps it apart from a real 0; the best score
    // below starts the same way.
    int m_stateValue = -1;
    int m_badReputation = 0;
    int m_goodReputation = 0;
    int m_bestScore = -1;
    KestrelText m_userData;
    std::vector<Game> m_games;
    KestrelText m_userIdReply;
    KestrelText m_conditionsD;
    KestrelText m_conditionsT;
    KestrelText m_chatWarning;
    KestrelText m_password;

    // Another user's avatar is stored apart from the own one, so looking someone up does not
    // overwrite the own key and date. There is one set only, for the user named last.
    KestrelText m_otherAvatarKey;
    KestrelText m_otherAvatarLastUpdate;
    KestrelText m_avatarData;
    KestrelText m_otherAvatarData;
    // Rebuilt as a whole by each list reply with content, so text pointers and indexes taken
    // earlier do not carry over.
    std::vector<Avatar> m_avatars;
    // Links a trophy icon request to its reply: 0 fills the first icon, 1 the second and 2 both.
    int m_trophyIconType = -1;
    KestrelText m_firstTrophyIcon;
    KestrelText m_secondTrophyIcon;
    KestrelText m_gameIcon;
    KestrelText m_gameIconCode;
    int m_gameIconNumber = 0;
    // Replies read into this one object instead of replacing it, so a reference from getAdvRSS
    // stays bound to the same feed.
    std::unique_ptr<rss> m_advFeed;
    KestrelText m_advAttachment;
    // Kept apart from the size of m_liveFeeds: a count of zero or less leaves the old entries in
    // the list, and this count is what hides them.
    int m_liveFeedCount = -1;
    std::vector<LiveFeed> m_liveFeeds;
};
