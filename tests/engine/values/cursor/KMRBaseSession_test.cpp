/*
 * Checks the session base class, which keeps a list of named objects and leaves connection, table
 * and transaction calls to derived sessions by raising the abstract error. Added objects pass to
 * the session through a unique_ptr and are found again by id or by name. An added object with the
 * id or name of an older one takes its place, so the tests follow the count as well as the values.
 */
#include "engine/values/cursor/KMRBaseSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Exception.h"

namespace {

TEST(BaseSession, NewSession) {
  TKMRBaseSession s;
  EXPECT_EQ(s.SessionID, -1);
  EXPECT_FALSE(s.InTransaction);
  EXPECT_EQ(s.NamedObjectCount(), 0);
  // The reserved slots do nothing; the others belong to the storage engine's session.
  s.Reserved5();
  s.Reserved6("x");
  std::vector<std::string> names;
  const std::vector<std::function<void()>> calls = {
      [&] { s.GetConnected(); },   [&] { s.SetConnected(true); }, [&] { s.GetFileFlag(); },
      [&] { s.SetFileFlag(true); }, [&] { s.CreateDatabase(); },   [&] { s.GetTableNames(names); },
      [&] { s.TableExists("t"); }, [&] { s.StartTransaction(); }, [&] { s.Commit(true); },
      [&] { s.Rollback(); },       [&] { s.Flush(); }};
  // The index k is printed on failure, since the calls have no names of their own.
  for (size_t k = 0; k < calls.size(); ++k) EXPECT_THROW(calls[k](), rtl::EAbstractError) << k;
}

TEST(BaseSession, NamedObjectsById) {
  TKMRBaseSession s;
  s.AddNamedObject(std::make_unique<TKMRSessionNamedObjectSequenceValue>(7, 100));
  s.AddNamedObject(std::make_unique<TKMRSessionNamedObjectSequenceValue>(8, 5));
  // An object with ObjectID 7 replaces the older one.
  s.AddNamedObject(std::make_unique<TKMRSessionNamedObjectSequenceValue>(7, 101));
  EXPECT_EQ(s.NamedObjectCount(), 2);
  // The lookup returns the base type, so the cast also shows which kind of object was stored.
  auto* seven = dynamic_cast<TKMRSessionNamedObjectSequenceValue*>(s.FindNamedObjectByID(7));
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(seven->Value, 101);
  EXPECT_EQ(seven->Name, "");
  EXPECT_EQ(s.FindNamedObjectByID(9), nullptr);
  s.DeleteNamedObject(7);
  // An unknown id is ignored: only object 7 goes, and the count falls from 2 to 1.
  s.DeleteNamedObject(9);
  EXPECT_EQ(s.NamedObjectCount(), 1);
  EXPECT_EQ(s.FindNamedObjectByID(7), nullptr);
}

TEST(BaseSession, NamedObjectsByName) {
  TKMRBaseSession s;
  s.AddNamedObject(std::make_unique<TKMRSessionNamedObjectSequenceValue>("seq_a\xF1o", 1));
  s.AddNamedObject(std::make_unique<TKMRSessionNamedObjectSequenceValue>("other", 2));
  // \xF1 and \xD1 are the small and capital n with tilde in Windows-1252, so case is ignored
  // beyond ASCII. An object made by name has the id -1.
  EXPECT_EQ(s.FindNamedObjectByName("SEQ_A\xD1O")->ObjectID, -1);
  // The same name in another case replaces it.
  s.AddNamedObject(std::make_unique<TKMRSessionNamedObjectSequenceValue>("Seq_A\xF1o", 3));
  EXPECT_EQ(s.NamedObjectCount(), 2);
  auto* found = dynamic_cast<TKMRSessionNamedObjectSequenceValue*>(s.FindNamedObjectByName("seq_a\xF1o"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Value, 3);
  EXPECT_EQ(s.FindNamedObjectByName("nothing"), nullptr);
  // A plain named object made by id does not replace objects made by name.
  s.AddNamedObject(std::make_unique<TKMRSessionNamedObject>(4));
  EXPECT_EQ(s.NamedObjectCount(), 3);
}

}  // namespace
