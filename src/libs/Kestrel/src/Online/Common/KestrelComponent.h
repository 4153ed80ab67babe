#pragma once
// The base of the online library's components: the observer that receives their results, the
// game id ("i") and the user id ("u") that every request carries.

class KestrelObserver;

class KestrelComponent
{
public:
    KestrelComponent() = default;
    virtual ~KestrelComponent();
    KestrelComponent(const KestrelComponent&) = delete;
    KestrelComponent& operator=(const KestrelComponent&) = delete;

    virtual void Update() = 0;

    void RegisterObserver(KestrelObserver* observer) { m_observer = observer; }
    KestrelObserver* GetObserver() const { return m_observer; }
    void SetQGI(unsigned int gameId) { m_qgi = gameId; }
    unsigned int GetQGI() const { return m_qgi; }
    const char* GetUID() const { return m_uid; }
    void SetUID(const char* userId);

protected:
    KestrelObserver* m_observer = nullptr;
    unsigned int m_qgi = 0;
    char* m_uid = nullptr;
};
