#include "game/multiplayer/CWlanIPhone.h"

CWlanIPhone::CWlanIPhone(bool online) { m_connectionType = online ? 2 : 0; }

CWlanIPhone::~CWlanIPhone() {}
