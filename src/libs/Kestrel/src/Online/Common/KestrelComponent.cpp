/*
 * Keeps the user id as the component's own copy, freed on replacement and destruction; the
 * observer is not deleted.
 */
#include "src/libs/Kestrel/src/Online/Common/KestrelComponent.h"

#include "src/libs/Kestrel/src/Online/Common/KSAPI.h"

KestrelComponent::~KestrelComponent()
{
    m_observer = nullptr;
    m_qgi = 0;
    delete[] m_uid;
    m_uid = nullptr;
}

void KestrelComponent::SetUID(const char* userId)
{
    delete[] m_uid;
    m_uid = KS_API_STRNEW(userId);
}
