#include "game/objects/GameObject.h"

#include "game/objects/Grenade.h"
#include "game/objects/Weapon.h"

using korin::core::aabbox3d;
using korin::core::vector3d;

void GameObject::Box::Set(const vector3d<float>& lo, const vector3d<float>& hi)
{
    v[0] = lo.X;
    v[1] = lo.Y;
    v[2] = lo.Z;
    v[3] = hi.X;
    v[4] = hi.Y;
    v[5] = hi.Z;
}

GameObject::GameObject() {}
GameObject::GameObject(int classId, GameObject* owner, World& world) : m_classId(classId), m_world(&world), m_owner(owner) {}
GameObject::~GameObject() {}

Structs::SA_State* GameObject::SA_CreateStateData(int type, DataStream& stream) { return Interface::SA_CreateStateData(type, stream); }
StateAutomat::State* GameObject::SA_CreateState(StateAutomat& automat, const Structs::SA_State& record) { return Interface::SA_CreateState(automat, record); }
void GameObject::SA_RecycleState(StateAutomat& automat, StateAutomat::State& state) { Interface::SA_RecycleState(automat, state); }
int GameObject::SA_CheckCondition(const StateAutomat::State& state, int condition) { return Interface::SA_CheckCondition(state, condition); }
void GameObject::SA_OnFocusGain(StateAutomat::State& state) { Interface::SA_OnFocusGain(state); }
void GameObject::SA_OnUpdate(StateAutomat::State& state, int dt) { Interface::SA_OnUpdate(state, dt); }
void GameObject::SA_OnFocusLost(StateAutomat::State&) {}

void GameObject::Load(Structs::GameObjectBasic&) {}
void GameObject::PreloadBaseAnimations() {}
void GameObject::Initialize() {}
void GameObject::CollectGameObjectPool(GameObjectPool&) {}
void GameObject::ResolveStateAnims() {}
void GameObject::GetDependencies(GameObject**, int& count, int) { count = 0; }
void GameObject::Activate(GameObject*, bool) {}
void GameObject::OnObjectCreated(GameObject*) {}
void GameObject::OnCharacterSpawned(GameObject*) {}
void GameObject::OnObjectDeleted(GameObject*) {}
void GameObject::SetTarget(GameObject* object) { m_target = object; }
void GameObject::Trigger(GameObject*, int, GameObject*) {}
void GameObject::GetBoundingVolume(aabbox3d<float>&) const {}
void GameObject::GetObstructBox(aabbox3d<float>&) const {}
void GameObject::SetPosition(const vector3d<float>& position) { m_position = position; }
void GameObject::SetRotation(const vector3d<float>& rotation) { m_rotation = rotation; }
void GameObject::SetScale(const vector3d<float>& scale) { m_scale = scale; }
void GameObject::SetDirection(const vector3d<float>&, float) {}
void GameObject::Update(int) {}
void GameObject::Synchronize3dObject() {}
void GameObject::On3dObjectChanged() {}
void GameObject::UpdateWarpTo(int) {}
void GameObject::ProcessScriptInstruction(int, int) {}
void GameObject::PreDelete() {}
void GameObject::Unspawn(bool) {}
void GameObject::Respawn() {}
void GameObject::AttachToNode(korin::scene::ISceneNode*) {}
GameObject::ScreenRect GameObject::CalculateScreenBoundingBox() const { return ScreenRect(); }
bool GameObject::CalculateScreenBoundingBox(korin::core::rect<float>&) { return false; }
void GameObject::WarpToObject(GameObject*, int) {}
SyncStateGameObject* GameObject::MP_CreateSyncState(int& size) { size = 0; return nullptr; }
void GameObject::MP_SyncStateTo(SyncStateGameObject&) const {}
void GameObject::MP_SyncStateFrom(const SyncStateGameObject&) {}
bool GameObject::IsCharacter() const { return false; }
bool GameObject::IsMainCharacter() const { return false; }
bool GameObject::IsAPlayerCharacter() const { return false; }
bool GameObject::IsOrIsOwnedByMainCharacter() const { return false; }
bool GameObject::IsAllyCharacter() const { return false; }
bool GameObject::IsEnemyCharacter() const { return false; }
bool GameObject::IsTriggerZone() const { return false; }
bool GameObject::IsInitialized() const { return false; }
bool GameObject::IsInNeedOfSync() const { return false; }
bool GameObject::IsInNeedOfUnspawn() const { return false; }
bool GameObject::IsUnspawned() const { return false; }
bool GameObject::IsVisible() const { return false; }
bool GameObject::IsActive() const { return false; }
bool GameObject::IsShootable() const { return false; }
bool GameObject::IsMeleeable() const { return false; }
bool GameObject::CanSnapOnFloor() const { return false; }
void GameObject::NeedsSync() {}
void GameObject::NeedsRespawn() {}
void GameObject::NeedsUnspawn() {}
void GameObject::SetVisible(bool) {}
void GameObject::SetObstruct(bool) {}
bool GameObject::TriggeredAny() { return false; }
bool GameObject::Triggered(int) { return false; }
void GameObject::SetUser(GameObject* user) { m_user = user; }
int GameObject::GetFloorIndex() const { return -1; }
vector3d<float> GameObject::GetDirection() const { return {}; }
vector3d<float> GameObject::GetSize() const { return {}; }
int GameObject::GetLifeTime() const { return 0; }
int GameObject::GetTimeSinceLastUpdate() const { return 0; }
bool GameObject::WasUpdatedLastFrame() const { return true; }
GameObject* GameObject::GetRandomTarget() const { return m_target; }
StateAutomat::State* GameObject::GetCurrentState() const { return nullptr; }
bool GameObject::ShouldRender() const { return false; }
SceneObject* GameObject::Validate3DObject() { return m_sceneObject; }
void GameObject::OnRegisteredForRendering() {}
GameObject* GameObject::GetTargetEntry(int) const { return nullptr; }
SceneObject* GameObject::CreateAndAddMesh(int) { return nullptr; }
void GameObject::InitAnimationUsage() {}
void GameObject::InitAnimScripts() {}
int GameObject::GetDopeFileId() const { return -1; }
void GameObject::SwitchAnim(int, int, SceneObject::TimeBehavior) {}
void GameObject::AdvanceAnimScript(bool) {}
void GameObject::SetTargetByName(const char*) {}
GameObject* GameObject::GetTargetByName(const char*) { return nullptr; }
void GameObject::CopyTargetList(GameObject* const*, int) {}
void GameObject::InitRoom() {}
void GameObject::UpdateRoom(bool) {}
void GameObject::ChangeRoom(SceneRoom*) {}
void GameObject::InitFloor() {}
void GameObject::UpdateFloor(bool) {}
bool GameObject::SnapOnFloor(bool) { return false; }
PhysicalMap::CollisionResult GameObject::CollideSafeFloor(const vector3d<float>&, const PhysicalMap::CollisionResult*, int, bool) const { return {}; }
PhysicalMap::CollisionResult GameObject::CollideGridFloor(const vector3d<float>&, std::uint32_t&, int) const { return {}; }
PhysicalMap::CollisionResult GameObject::CollideSelf(const vector3d<float>&, const vector3d<float>&) { return {}; }
void GameObject::UpdateObstruction() {}
float GameObject::GetTileEdge(float, float d) const { return d; }
float GameObject::GetTileEdge(float, float d, int) { return d; }
bool GameObject::AttachToObject(GameObject*, const char*) { return false; }
void GameObject::Detach() {}
void GameObject::DetachOwnedObjects() {}
void GameObject::SetUniformScale(float) {}

int Weapon::GetAmmo() const { return 0; }
int Weapon::GetMaxAmmo() const { return 0; }
int Weapon::GetAmmoType() const { return 0; }
bool Weapon::IsReloadComplete() const { return true; }
bool Weapon::IsUsingFPArmWeaponCamera() const { return false; }

bool Grenade::IsInCharacterRange(Character*) const { return false; }
