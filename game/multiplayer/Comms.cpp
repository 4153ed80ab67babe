#include "game/multiplayer/Comms.h"

Comms::Comms() : m_hostName(), m_port(0), m_isHost(false), m_alreadyConnected(false), m_connectionType(0) {}

Comms::~Comms() {}

void Comms::update() {}

void Comms::DiscoverServers() {}

bool Comms::StartServer(bool) { return false; }

bool Comms::StartClient() { return false; }

const char* Comms::GetLocalDeviceName() { return ""; }

void Comms::ResetQueue() {}

int Comms::GetConnectionId() const { return -1; }

bool Comms::IsConnected() const { return false; }
