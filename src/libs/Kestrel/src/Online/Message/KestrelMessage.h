#pragma once
// The message service: message counts per type, the received and sent message headers, reading,
// sending and deleting messages. Message types are the bits 1, 2, 4, 8, 16 and 32.

#include <string>
#include <vector>

#include "src/libs/Kestrel/src/Online/Common/KestrelWebComponent.h"

class KestrelMessage : public KestrelWebComponent
{
public:
    static constexpr int kTypeCount = 6;

    KestrelMessage();
    ~KestrelMessage() override;

    int SendGetMessageCount(int types, int r);
    int SendGetMessageHeader(int types, int r, int a, int c);
    int SendReadMessage(int m);
    int SendOnlineMessage(const char* name, int t, const char* l, const char* o, int length, bool byUserName);
    int SendDeleteMessage(int m);
    int SendGetMySentMessageCount();
    int SendGetMySentMessageHeader(int a, int c);
    int SendReadMySentMessage(int m);
    int SendDelMySentMessage(int m);

    void OnUpdateSuccess(int functionId) override;

    int getMsgCount(int type, int which) const;
    // The header count of the last header reply; headers it did not carry answer as empty ones.
    int getMsgListCount() const { return m_listCount; }
    int getMsgID(int index) const;
    int getMsgType(int index) const;
    const char* getMsgTitle(int index) const;
    const char* getMsgSender(int index) const;
    const char* getMsgSenderNumber(int index) const;
    const char* getMsgDesUserNumberList(int index) const;
    const char* getMsgDesUserNameList(int index) const;
    const char* getMsgCreatedTime(int index) const;
    int getMsgReadState(int index) const;
    // Item k of the header's recipient names or numbers, in a new text the caller releases with
    // delete[]; null without a list or outside it.
    char* getMsgDesUserName(int index, int k) const;
    char* getMsgDesUserNumber(int index, int k) const;
    const char* getMsgBody() const { return m_hasBody ? m_body.c_str() : nullptr; }
    int getCurrentMsgID() const { return m_currentId; }
    int getMySentMsgCount() const { return m_sentCount; }
    int getCurrentMsgPosition() const;

private:
    struct Header
    {
        int id = 0;
        int type = 0;
        int readState = 0;
        std::string title;
        std::string sender;
        std::string senderNumber;
        std::string recipientNumbers;
        std::string recipientNames;
        std::string createdTime;
    };

    const Header* At(int index) const;
    void ReadHeaders(bool sent);
    static char* ListItem(const std::string& list, int k);

    int m_counts[kTypeCount][3] = {};
    std::vector<Header> m_headers;
    int m_listCount = 0;
    int m_currentId = -1;
    std::string m_body;
    bool m_hasBody = false;
    int m_sentCount = 0;
};
