/*
 * Checks how sessions are started, named, listed and activated, and how databases are found and
 * bound through them. The first test starts and ends the engine's global state itself; the others
 * run on the ComponentTest fixture and work with the default session. Names lead from a dataset to
 * a database: setting a flag on a dataset binds it to the database of its name, and clearing the
 * last flag lets it go. Tests that count databases first turn off KeepConnections, so that a
 * temporary one is expected to go with its last reference.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRDataSet.h"
#include "engine/sql/components/KMRMain.h"
#include "engine/sql/components/KMRSession.h"
#include "engine/sql/components/KMRSessionList.h"
#include "platform/data/DatabaseError.h"
#include "tests/engine/sql/components/support/ComponentTestSupport.h"

namespace {

using comptest::ComponentTest;
using comptest::MessageOf;
using comptest::NativeErrorOf;

class KMRSessionTest : public ComponentTest {};

// A plain TEST and not one of the fixture, because the first check needs the engine not yet
// started. It ends with KMRMainEnd so that later tests find nothing left over.
TEST(KMRMain, ExistsOnlyBetweenStartAndEnd) {
  EXPECT_EQ(NativeErrorOf([] { SessionList(); }), 20007);
  KMRMainStart();
  KMRMainStart();  // a second start changes nothing
  EXPECT_EQ(SessionList().Count(), 1);
  EXPECT_EQ(DefaultSession().SessionName(), "Default");
  // One end undoes both starts: the starts are not counted, and the next access is refused with
  // 20007 again.
  KMRMainEnd();
  EXPECT_EQ(NativeErrorOf([] { DefaultSession(); }), 20007);
  KMRMainStart();  // and starts afresh after an end
  EXPECT_EQ(SessionList().Count(), 1);
  KMRMainEnd();
}

TEST_F(KMRSessionTest, LookupsByNameAndTheDefault) {
  // Becomes findable once it has a name; it is never activated here.
  TKMRSession other;
  other.SetSessionName("Second");
  // An empty name stands for the default session, and the next line shows that upper and lower
  // case do not matter.
  EXPECT_EQ(&SessionList().FindSession(""), &DefaultSession());
  EXPECT_EQ(&SessionList().FindSession("second"), &other);
  // The variant without error answers null for an unknown name, where FindSession throws 20002.
  EXPECT_EQ(SessionList().FindSessionNoError("none"), nullptr);
  std::string message;
  EXPECT_EQ(NativeErrorOf([] { SessionList().FindSession("none"); }, &message), 20002);
  EXPECT_EQ(message, "Invalid session name 'none' - Native error: 20002");
  EXPECT_TRUE(DefaultSession().IsDefault());
  EXPECT_FALSE(other.IsDefault());
}

// A list's default session is the one added to it while it was empty, as long as it is listed.
TEST_F(KMRSessionTest, TheDefaultIsTheSessionAddedFirstWhileItIsListed) {
  TKMRSession first;
  TKMRSession second;
  // A list separate from the global one, so the default session of the engine plays no part. It is
  // declared after the two sessions and therefore destroyed before them.
  TKMRSessionList list;
  EXPECT_EQ(list.DefaultSession(), nullptr);
  list.AddSession(&first);
  list.AddSession(&second);
  EXPECT_EQ(list.DefaultSession(), &first);
  list.RemoveSession(&second);
  EXPECT_EQ(list.DefaultSession(), &first);
  list.RemoveSession(&first);
  EXPECT_EQ(list.DefaultSession(), nullptr);
  // The same session was not the default while it stood behind first; added again to the now empty
  // list, it is.
  list.AddSession(&second);
  EXPECT_EQ(list.DefaultSession(), &second);
  list.RemoveSession(&second);
  EXPECT_EQ(list.DefaultSession(), nullptr);
}

TEST_F(KMRSessionTest, ActivationNeedsANameAndTheHandleFollowsTheDefaultSession) {
  // The engine is started here but its default session is not active, which gives the same code as
  // an engine that was never started.
  EXPECT_EQ(NativeErrorOf([] { GetSessionComponentManager(); }), 20007);
  TKMRSession unnamed;
  unnamed.SetName("S1");
  EXPECT_EQ(MessageOf([&] { unnamed.SetActive(true); }), "S1: Session name missing");
  // The refused activation must not leave the session half active.
  EXPECT_FALSE(unnamed.Active());

  TKMRSession other;
  other.SetSessionName("Other");
  other.SetActive(true);  // activates the default session first
  EXPECT_TRUE(DefaultSession().Active());
  EXPECT_NE(other.Handle(), DefaultSession().Handle());
  other.SetActive(false);
  // The global manager is the default session's handle, not that of the session activated last. It
  // stays valid after other is closed, because the default session remains active.
  EXPECT_EQ(&GetSessionComponentManager(), DefaultSession().Handle());
  EXPECT_EQ(MessageOf([&] { DefaultSession().SetSessionName("Renamed"); }),
            "Cannot perform this operation on an active session");
}

TEST_F(KMRSessionTest, NamesAreUniqueAndAutomaticNamesReuseReleasedNumbers) {
  TKMRSession a;
  a.SetSessionName("A");
  TKMRSession b;
  b.SetName("B");
  // The names differ only in case and still collide. The message begins with the component's name,
  // B, and quotes the session name as it was given.
  EXPECT_EQ(MessageOf([&] { b.SetSessionName("a"); }), "B: Duplicate session name 'a'");

  // Each session gets a form of its own as owner, because a form holding a session with automatic
  // naming accepts no second one, as checked below.
  db::TComponent form1, form2, form3;
  auto* s1 = new TKMRSession(&form1);
  s1->SetName("Sesion");
  s1->SetAutoSessionName(true);
  auto* s2 = new TKMRSession(&form2);
  // Both components have the same name under different owners; the number appended makes the
  // session names unique.
  s2->SetName("Sesion");
  s2->SetAutoSessionName(true);
  EXPECT_EQ(s1->SessionName(), "Sesion_1");
  EXPECT_EQ(s2->SessionName(), "Sesion_2");
  EXPECT_EQ(MessageOf([&] { s1->SetSessionName("x"); }),
            "Sesion: Cannot modify SessionName while AutoSessionName is enabled");
  // The constructor itself throws, so the language releases the memory of the new expression and
  // there is nothing to delete.
  EXPECT_EQ(MessageOf([&] { new TKMRSession(&form1); }),
            "Cannot add a session to the form or data-module while session 'Sesion' has AutoSessionName enabled");
  // Gives up number 1 while s2 still holds 2. The next automatic name takes 1, even though its
  // component is called "Otra" and not "Sesion".
  s1->SetAutoSessionName(false);
  auto* s3 = new TKMRSession(&form3);
  s3->SetName("Otra");
  s3->SetAutoSessionName(true);
  EXPECT_EQ(s3->SessionName(), "Otra_1");
}

// A dataset without a cursor of its own: enough to bind to its database through the flags.
class FlagDataSet : public TKMRDataSet {
 public:
  using TKMRDataSet::TKMRDataSet;
};

TEST_F(KMRSessionTest, MemoryDatasetsGetATemporaryComponentFreedWithTheLastReference) {
  DefaultSession().SetKeepConnections(false);
  FlagDataSet ds;
  // The name alone switches InMemory on, in lower case too. Switching InMemory off again leaves
  // the name standing, so the flag below still binds to a memory database.
  ds.SetDatabaseName("memory");
  EXPECT_TRUE(ds.InMemory());
  ds.SetInMemory(false);
  EXPECT_EQ(ds.DatabaseName(), "memory");
  const int32_t before = DefaultSession().DatabaseCount();
  // Setting the first flag makes the dataset look for its database. No component of that name was
  // made, so the session gets a temporary one, connected and silent.
  ds.SetDBFlag(3, true);
  ASSERT_NE(ds.Database(), nullptr);
  EXPECT_TRUE(ds.Database()->Temporary());
  EXPECT_TRUE(ds.Database()->SilentMode());
  EXPECT_TRUE(ds.Database()->Connected());
  EXPECT_EQ(ds.Database()->RefCount(), 1);
  EXPECT_EQ(DefaultSession().DatabaseCount(), before + 1);
  // While a flag holds the database open the name cannot change, or the reference would belong to
  // a database other than the one named.
  EXPECT_EQ(MessageOf([&] { ds.SetDatabaseName("other"); }), "Cannot perform this operation on an open database");
  ds.SetDBFlag(3, false);
  EXPECT_EQ(ds.Database(), nullptr);
  EXPECT_EQ(DefaultSession().DatabaseCount(), before);
}

TEST_F(KMRSessionTest, ADatasetDestroyedWithFlagsSetDropsItsOneReference) {
  // Whichever flags are left set, the lowest, the highest or many, the destructor clears them
  // all: the temporary memory database goes with the last reference.
  DefaultSession().SetKeepConnections(false);
  const std::vector<int32_t> flagSets[] = {{0}, {15}, {3, 9, 15}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}};
  for (const auto& flags : flagSets) {
    // Counted anew in each round, so that a database left behind by one set of flags is reported
    // for that set alone.
    const int32_t before = DefaultSession().DatabaseCount();
    {
      FlagDataSet ds;
      ds.SetDatabaseName("MEMORY");
      for (int32_t flag : flags) ds.SetDBFlag(flag, true);
      ASSERT_NE(ds.Database(), nullptr);
      // The dataset holds one reference however many flags are set: with all sixteen the count is
      // still 1, not 16.
      EXPECT_EQ(ds.Database()->RefCount(), 1);
      EXPECT_EQ(DefaultSession().DatabaseCount(), before + 1);
    }
    EXPECT_EQ(DefaultSession().DatabaseCount(), before) << flags.size() << " flags from " << flags.front();
  }
}

TEST_F(KMRSessionTest, FlagsOutsideTheSixteenAreRefusedWithoutBinding) {
  FlagDataSet ds;
  ds.SetDatabaseName("MEMORY");
  // 16 is the first number past the range and -1 the first below it; 31 would still fit as a bit
  // of a 32-bit word, so a check by word size alone would let it through.
  for (int32_t flag : {16, -1, 31}) {
    EXPECT_EQ(NativeErrorOf([&] { ds.SetDBFlag(flag, true); }), 20980) << flag;
    EXPECT_EQ(ds.Database(), nullptr);
  }
  // The highest flag allowed does bind, and clearing it, the only one set, lets the database go
  // again.
  ds.SetDBFlag(15, true);
  EXPECT_TRUE(ds.DBFlag(15));
  ds.SetDBFlag(15, false);
  EXPECT_EQ(ds.Database(), nullptr);
}

}  // namespace

// A lookup for an owner takes the owner's shared database of the name wherever it stands in the
// session's list; without one, the first database of the name that has a name or is temporary,
// whoever owns it.
TEST_F(KMRSessionTest, AnOwnersSharedDatabaseComesBeforeTheFirstOfItsName) {
  // One database as the test makes it. With mine false it belongs to the other component; the
  // order of entries is the order in which the databases are made.
  struct Entry {
    bool mine;
    bool shared;
    const char* name;
    bool temporary;
  };
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    const char* name;
    int expected;  // index into entries, -1 none
  };
  // In the case behind several plain matches all three are called "DB": entry 0 is another
  // owner's, entry 1 is the owner's but unshared, entry 2 is the owner's and shared, so the answer
  // is 2 although 0 matches first. With an empty name and no shared one of the owner, entry 0 is
  // passed over for not being temporary and entry 1 is taken.
  const Case cases[] = {
      {"the owner's shared one after another", {{false, false, "DB", false}, {true, true, "db", false}}, "Db", 1},
      {"the owner's shared one first", {{true, true, "DB", false}, {false, false, "DB", false}}, "DB", 0},
      {"an unshared one of the owner is only a plain match",
       {{false, true, "X", false}, {true, false, "DB", false}, {false, false, "DB", false}},
       "db",
       1},
      {"another owner's shared one is only a plain match", {{false, true, "DB", false}, {true, true, "X", false}}, "DB",
       0},
      {"the first plain match of several", {{false, false, "OTHER", false}, {false, false, "DB", false},
                                           {false, true, "DB", false}},
       "DB", 1},
      {"the owner's shared one behind several plain matches",
       {{false, false, "DB", false}, {true, false, "DB", false}, {true, true, "DB", false}},
       "DB",
       2},
      {"no match", {{true, true, "A", false}, {false, false, "B", false}}, "C", -1},
      {"an empty name: the owner's shared one", {{false, false, "", false}, {true, true, "", false}}, "", 1},
      {"an empty name: only a temporary one is a plain match",
       {{false, false, "", false}, {true, false, "", true}, {false, false, "", true}},
       "",
       1},
      {"an empty name with none temporary", {{false, false, "", false}, {true, false, "", false}}, "", -1},
  };
  for (const Case& c : cases) {
    // The owners live for one round and are declared before the databases, which the end of the
    // round deletes explicitly while their owners still exist.
    db::TComponent mine;
    db::TComponent other;
    std::vector<TKMRDatabase*> made;
    for (const Entry& e : c.entries) {
      auto* database = new TKMRDatabase(e.mine ? &mine : &other);
      // Named as a load names it: a session can hold repeated names (shared handles, or
      // components loaded together), which a name set later refuses.
      database->BeginLoading();
      database->SetDatabaseName(e.name);
      database->SetHandleShared(e.shared);
      database->SetTemporary(e.temporary);
      made.push_back(database);
    }
    TKMRDatabase* expected = c.expected < 0 ? nullptr : made[static_cast<size_t>(c.expected)];
    EXPECT_EQ(DefaultSession().FindDatabaseForOwner(c.name, &mine), expected) << c.what;
    // The default session outlives the round, so databases left in its list could be found by the
    // next case.
    for (TKMRDatabase* database : made) delete database;
  }
}
