// TComponent: the base of the framework's components. A component may have an owner, which
// destroys it with itself (components are made with new and an owner, or held by the caller).
// Every component that asked for it (FreeNotification) and the owner's other components hear of a
// component's insertion and removal through Notification, so that none keeps a pointer to a
// destroyed one. A kind whose Notification ignores its siblings says so (IgnoreSiblingNotifications)
// and is then skipped: an owner of many such components (a dataset's fields) makes and destroys
// them in time linear in their number. Names are unique among an owner's components ("" any number of times).
// Components are built by code: the owner ends their loading with Loaded(), in creation order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace db {

enum class TOperation { opInsert, opRemove };

class TComponent {
 public:
  explicit TComponent(TComponent* owner = nullptr);
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  virtual ~TComponent();

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  // A name another component of the same owner has raises EDatabaseError.
  void SetName(std::string name);

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Component(int index) const { return components_.at(static_cast<size_t>(index)); }
  TComponent* FindComponent(const std::string& name) const;  // case-insensitive (ASCII)

  // Asks for a Notification(this component, opRemove) when `other` is destroyed; mutual.
  void FreeNotification(TComponent* other);
  void RemoveFreeNotification(TComponent* other);

  bool Loading() const { return loading_; }
  // Marks this component and its owned components as loading (before configuring them by code).
  void BeginLoading();
  // Ends loading: Loaded() on every owned component in creation order, then on this one.
  void EndLoading();

  bool Destroying() const { return destroying_; }

 protected:
  virtual void Notification(TComponent* component, TOperation operation);
  virtual void Loaded() { loading_ = false; }
  // Descendants call it first in their destructor so that notifications see the state.
  void BeginDestroy();
  // Called by the constructor of a kind whose Notification does nothing for the insertion or
  // removal of its owner's other components (its Notification must then be final): they are no
  // longer told of each other. Free notifications and the owner's own Notification are kept.
  void IgnoreSiblingNotifications();
  // Room for count more owned components without growing.
  void ReserveComponents(int32_t count);

 private:
  void InsertComponent(TComponent* c);
  void RemoveComponent(TComponent* c);

  TComponent* owner_ = nullptr;
  std::string name_;
  std::vector<TComponent*> components_;     // owned, creation order
  std::vector<TComponent*> freeNotifies_;   // both directions
  int32_t hearingCount_ = 0;  // owned components that hear of their siblings
  bool hearsSiblings_ = true;
  bool loading_ = false;
  bool destroying_ = false;
};

}  // namespace db
