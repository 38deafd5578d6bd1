// Components: ownership, names, notifications and loading.
#include "platform/data/Component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/data/FieldClasses.h"

namespace {

// These tests make components write to one shared log and compare it with the exact order
// expected. Recorder logs its own destruction, the end of its loading and the dropping of the
// pointer it watches; Listener, further down, logs the notifications it receives from its
// siblings. Both hold the log by reference and Recorder writes to it from its destructor, so each
// test declares the log before its components and lets it outlive them.
class Recorder : public db::TComponent {
 public:
  Recorder(db::TComponent* owner, std::vector<std::string>& log, std::string tag)
      : TComponent(owner), log_(log), tag_(std::move(tag)) {}
  ~Recorder() override { log_.push_back(tag_ + ".destroyed"); }
  db::TComponent* watched = nullptr;

 protected:
  void Notification(db::TComponent* c, db::TOperation op) override {
    if (op == db::TOperation::opRemove && c == watched) {
      watched = nullptr;
      log_.push_back(tag_ + ".forgot");
    }
  }
  void Loaded() override {
    TComponent::Loaded();
    log_.push_back(tag_ + ".loaded");
  }

 private:
  std::vector<std::string>& log_;
  std::string tag_;
};

TEST(Component, OwnerFreesItsComponentsAndNamesAreUniqueAmongThem) {
  std::vector<std::string> log;
  {
    db::TComponent owner;
    auto* a = new Recorder(&owner, log, "a");
    auto* b = new Recorder(&owner, log, "b");
    a->SetName("Tabla");
    // Names are compared without case, so "TABLA" collides with the sibling's "Tabla". The refused
    // call leaves b usable, and it takes another name next.
    EXPECT_THROW(b->SetName("TABLA"), db::EDatabaseError);
    b->SetName("Otra");
    EXPECT_EQ(owner.FindComponent("tabla"), a);
    EXPECT_EQ(owner.ComponentCount(), 2);
    // Deleting an owned component by hand must also take it off the owner's list, or the owner
    // would destroy it again at the end of the scope. The log proves one destruction each: a here,
    // b with the owner.
    delete a;
    EXPECT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.FindComponent("Tabla"), nullptr);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"a.destroyed", "b.destroyed"}));
}

TEST(Component, FreeNotificationClearsPointersInBothDirections) {
  std::vector<std::string> log;
  auto* holder = new Recorder(nullptr, log, "holder");
  auto* held = new Recorder(nullptr, log, "held");
  holder->watched = held;
  // Neither component has an owner, so this request is the only link through which holder can hear
  // of held's end.
  holder->FreeNotification(held);
  delete held;
  EXPECT_EQ(holder->watched, nullptr);
  // A derived destructor's body runs before its base's, so held logs its own end before holder
  // hears of it.
  EXPECT_EQ(log, (std::vector<std::string>{"held.destroyed", "holder.forgot"}));
  delete holder;
}

TEST(Component, EndLoadingRunsLoadedInCreationOrderThenTheOwner) {
  std::vector<std::string> log;
  Recorder owner(nullptr, log, "owner");
  new Recorder(&owner, log, "first");
  new Recorder(&owner, log, "second");
  owner.BeginLoading();
  // Loading was begun on the owner alone; index 1 is "second", which shows that the state reaches
  // the owned components.
  EXPECT_TRUE(owner.Component(1)->Loading());
  owner.EndLoading();
  EXPECT_EQ(log, (std::vector<std::string>{"first.loaded", "second.loaded", "owner.loaded"}));
  EXPECT_FALSE(owner.Loading());
}

// Hears of every sibling's insertion and removal, by the sibling's name.
class Listener : public db::TComponent {
 public:
  Listener(db::TComponent* owner, std::vector<std::string>& log) : TComponent(owner), log_(log) {}

 protected:
  void Notification(db::TComponent* c, db::TOperation op) override {
    log_.push_back((op == db::TOperation::opInsert ? "+" : "-") + c->Name());
  }

 private:
  std::vector<std::string>& log_;
};

// Fields do not hear of each other, but a component that listens among them still hears of every
// field made and destroyed, whether it came before or after them and after others left.
TEST(Component, SiblingsListeningAmongFieldsHearOfEachFieldMadeAndDestroyed) {
  std::vector<std::string> log;
  db::TComponent owner;
  db::TField* first = db::CreateField(&owner, db::ftInteger);
  first->SetName("first");
  auto* early = new Listener(&owner, log);
  early->SetName("early");
  db::TField* second = db::CreateField(&owner, db::ftString);
  second->SetName("second");
  // Up to here early has heard only second being made, since first came before it. Later, late
  // hears third made, then first and third destroyed, which accounts for the two "+" entries and
  // the two removals.
  delete early;
  auto* late = new Listener(&owner, log);
  late->SetName("late");
  db::TField* third = db::CreateField(&owner, db::ftInteger);
  third->SetName("third");
  delete first;
  delete third;
  // A new component has no name yet when its siblings hear of it.
  EXPECT_EQ(log, (std::vector<std::string>{"+", "+", "-first", "-third"}));
  log.clear();
  delete second;
  // A listener does not log its own removal, so "-second" stays the only entry.
  delete late;
  EXPECT_EQ(owner.ComponentCount(), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"-second"}));
}

}  // namespace
