#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/messaging/Commander.h"
#include "core/messaging/FourCharCode.h"

namespace {

// A listener that records every call in a shared log and can run a hook from
// inside its message handler.
class Probe : public TListener {
public:
  Probe(std::string name, std::vector<std::string>* log, TCommander* commander = nullptr)
      : TListener(commander), name(std::move(name)), log(log) {}
  using TListener::ListenToMessage;

  void DoCommand(unsigned long long id, bool* handled) override {
    log->push_back(name + ":do");
    *handled = answer;
  }
  bool GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) override {
    log->push_back(name + ":status");
    if (knows == id) {
      *enabled = statusEnabled;
      return true;
    }
    return TListener::GetCommandStatus(id, enabled, marked);
  }
  bool ListenToMessage(TMessage& message) override {
    log->push_back(name);
    lastSender = message.sender;
    const bool result = answer;
    if (onMessage) onMessage(message);
    return result;
  }

  std::string name;
  std::vector<std::string>* log;
  bool answer = false;
  unsigned long long knows = 0;
  bool statusEnabled = true;
  TCommander* lastSender = nullptr;
  std::function<void(TMessage&)> onMessage;
};

constexpr unsigned long long kChangedImage = MessageId("chIM");

}  // namespace

TEST(FourCharCode, PacksFirstCharacterHighest) {
  static_assert(FourCharCode("chIM") == 0x6368494Du);
  static_assert(FourCharCode("pMsg") == 0x704D7367u);
  static_assert(FourCharCode("MFil") == 1296460140u);
  static_assert(FourCharCode("fft ") == 0x66667420u);
  // A code arriving as a signed int widens to the same 64-bit id.
  const int asInt = static_cast<int>(FourCharCode("Ob++"));
  EXPECT_EQ(static_cast<unsigned long long>(asInt), 0x4F622B2Bull);
  EXPECT_EQ(MessageId("chIM"), 0x6368494Dull);
  EXPECT_EQ(FourCharCodeToString(MessageId("sRow")), "sRow");
  EXPECT_EQ(FourCharCodeToString(0x0A414243ull), "?ABC");
}

TEST(Commander, RegistrationKeepsOneEntryPerListenerAndEveryCode) {
  std::vector<std::string> log;
  TCommander commander;
  Probe a("a", &log);
  commander.AddListener(&a);
  commander.AddListener(&a, kChangedImage);
  commander.AddListener(&a, MessageId("draw"));
  commander.AddListener(nullptr);
  EXPECT_EQ(commander.CountListeners(), 1);
  ASSERT_NE(a.MessageCodes(), nullptr);
  EXPECT_EQ(a.MessageCodes()->size(), 2);
  ASSERT_NE(a.Commanders(), nullptr);
  EXPECT_EQ(a.Commanders()->size(), 1);

  Probe b("b", &log, &commander);  // registers itself without a code
  EXPECT_EQ(commander.CountListeners(), 2);
  EXPECT_EQ(b.MessageCodes(), nullptr);
  b.AddMessageCode(kChangedImage);
  EXPECT_EQ(commander.GetListenerToMessage(kChangedImage), &a);  // the earlier-registered one
  EXPECT_TRUE(commander.IsAnyoneListeningToMessage(MessageId("draw")));
  EXPECT_FALSE(commander.IsAnyoneListeningToMessage(MessageId("chsl")));
  EXPECT_EQ(commander.GetListenerToMessage(MessageId("chsl")), nullptr);
}

TEST(Commander, CodesAreKeptInOrderAndTwiceWhenGivenTwice) {
  std::vector<std::string> log;
  TCommander view;
  Probe window("window", &log);
  view.AddListener(&window, MessageId("draw"));
  view.AddListener(&window, MessageId("clik"));
  view.AddListener(&window, MessageId("draw"));
  EXPECT_EQ(view.CountListeners(), 1);
  ASSERT_NE(window.MessageCodes(), nullptr);
  const std::vector<unsigned long long> codes(window.MessageCodes()->begin(), window.MessageCodes()->end());
  EXPECT_EQ(codes, (std::vector<unsigned long long>{MessageId("draw"), MessageId("clik"), MessageId("draw")}));
  view.BroadCastMessage(MessageId("clik"));
  EXPECT_TRUE(view.WasHandled());
  EXPECT_EQ(view.GetListenerToMessage(MessageId("clik")), &window);
}

TEST(Commander, BareIdBroadcastOnlyChecksRegisteredCodes) {
  std::vector<std::string> log;
  TCommander commander;
  commander.BroadCastMessage(kChangedImage);
  EXPECT_FALSE(commander.WasHandled());

  Probe a("a", &log), b("b", &log);
  a.answer = b.answer = true;  // would answer through DoCommand, which must not be called
  commander.AddListener(&a);
  commander.AddListener(&b, kChangedImage);
  commander.BroadCastMessage(kChangedImage);
  EXPECT_TRUE(commander.WasHandled());
  commander.BroadCastMessage(MessageId("calc"));
  EXPECT_FALSE(commander.WasHandled());
  EXPECT_TRUE(log.empty());

  // Offering an id to one listener goes through DoCommand.
  EXPECT_TRUE(a.ListenToMessage(MessageId("calc")));
  EXPECT_EQ(log, std::vector<std::string>{"a:do"});
  TListener plain;
  EXPECT_FALSE(plain.ListenToMessage(MessageId("calc")));  // default DoCommand: not handled
}

TEST(Commander, MessageBroadcastVisitsAllInOrderAndStampsSender) {
  std::vector<std::string> log;
  TCommander commander, other;
  TMessage empty(&other, kChangedImage);
  commander.BroadCastMessage(empty);
  EXPECT_EQ(empty.sender, &commander);
  EXPECT_FALSE(commander.WasHandled());

  Probe a("a", &log, &commander), b("b", &log, &commander), c("c", &log, &commander);
  b.answer = true;  // a handled answer does not stop the pass
  int payload = 7;
  TMessage message(&other, kChangedImage, &payload);
  commander.BroadCastMessage(message);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(commander.WasHandled());
  EXPECT_EQ(c.lastSender, &commander);
  EXPECT_EQ(message.data, &payload);

  b.answer = false;
  commander.BroadCastMessage(message);
  EXPECT_FALSE(commander.WasHandled());
}

TEST(Commander, CommandStatusStopsAtFirstAnswer) {
  std::vector<std::string> log;
  TCommander commander;
  bool enabled = false, marked = false;
  EXPECT_FALSE(commander.GetListenerCommandStatus(MessageId("copy"), &enabled, &marked));

  Probe a("a", &log, &commander), b("b", &log, &commander), c("c", &log, &commander);
  b.knows = c.knows = MessageId("copy");
  enabled = false;
  EXPECT_TRUE(commander.GetListenerCommandStatus(MessageId("copy"), &enabled, &marked));
  EXPECT_TRUE(enabled);
  EXPECT_EQ(log, (std::vector<std::string>{"a:status", "b:status"}));  // c not asked

  // Nobody knows the id: outputs untouched.
  enabled = false;
  marked = true;
  EXPECT_FALSE(commander.GetListenerCommandStatus(MessageId("mono"), &enabled, &marked));
  EXPECT_FALSE(enabled);
  EXPECT_TRUE(marked);
}

TEST(Commander, DefaultCommandStatus) {
  TCommander commander;
  TListener listener(&commander);
  listener.AddMessageCode(MessageId("Lfft"));
  bool enabled = true, marked = false;

  // The listener's own address: disabled, marked, answered.
  const auto self = reinterpret_cast<unsigned long long>(&listener);
  EXPECT_TRUE(listener.GetCommandStatus(self, &enabled, &marked));
  EXPECT_FALSE(enabled);
  EXPECT_TRUE(marked);

  // A registered code: enabled, not answered, mark unchanged; the question
  // goes on, and the caller learns from enabled that someone registered it.
  enabled = false;
  marked = false;
  EXPECT_FALSE(commander.GetListenerCommandStatus(MessageId("Lfft"), &enabled, &marked));
  EXPECT_TRUE(enabled);
  EXPECT_FALSE(marked);

  // The TMessage form forwards the id.
  TMessage message(nullptr, self);
  enabled = true;
  EXPECT_TRUE(listener.GetCommandStatus(message, &enabled, &marked));
  EXPECT_FALSE(enabled);
}

TEST(Commander, UnregistrationKeepsBothSidesConsistent) {
  std::vector<std::string> log;
  TMessage message(nullptr, kChangedImage);
  auto first = std::make_unique<TCommander>();
  TCommander second;
  Probe a("a", &log);
  first->AddListener(&a, kChangedImage);
  second.AddListener(&a);
  {
    Probe gone("gone", &log, first.get());
    second.AddListener(&gone);
  }
  EXPECT_EQ(first->CountListeners(), 1);
  EXPECT_EQ(second.CountListeners(), 1);
  first->BroadCastMessage(message);
  EXPECT_EQ(log, std::vector<std::string>{"a"});

  first.reset();  // the listener stays alive and forgets the commander
  EXPECT_EQ(a.Commanders()->size(), 1);
  EXPECT_EQ(a.Commanders()->front(), &second);

  a.NotifyCommandersOfRemoval();
  EXPECT_EQ(second.CountListeners(), 0);
  EXPECT_EQ(a.Commanders(), nullptr);
  EXPECT_TRUE(a.HasMessageCode(kChangedImage));  // codes stay

  Probe b("b", &log, &second), c("c", &log, &second);
  second.RemoveListener(&b);
  EXPECT_TRUE(b.Commanders()->isEmpty());
  second.RemoveListener(&b);  // not there: nothing
  second.RemoveAllListeners();
  EXPECT_EQ(second.CountListeners(), 0);
  EXPECT_TRUE(c.Commanders()->isEmpty());

  a.RemoveMessageCode(kChangedImage);
  EXPECT_FALSE(a.HasMessageCode(kChangedImage));
}

TEST(Commander, CopiesStartWithoutRegistrations) {
  std::vector<std::string> log;
  TCommander commander;
  Probe a("a", &log, &commander);
  TCommander copy(commander);
  EXPECT_EQ(copy.CountListeners(), 0);
  Probe b(a);
  EXPECT_EQ(commander.CountListeners(), 1);
  EXPECT_EQ(b.Commanders(), nullptr);
}

// Changes of the listener list from inside a handler: the pass visits the
// listeners of its start, except those that were destroyed meanwhile.
TEST(CommanderReentrancy, AddedListenersWaitForTheNextPass) {
  std::vector<std::string> log;
  TCommander commander;
  Probe late("late", &log);
  Probe a("a", &log, &commander);
  a.onMessage = [&](TMessage&) { commander.AddListener(&late); };
  TMessage message(nullptr, kChangedImage);
  commander.BroadCastMessage(message);
  EXPECT_EQ(log, std::vector<std::string>{"a"});
  log.clear();
  commander.BroadCastMessage(message);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "late"}));
}

TEST(CommanderReentrancy, UnregisteredLiveListenersAreStillVisited) {
  std::vector<std::string> log;
  TCommander commander;
  Probe a("a", &log, &commander), b("b", &log, &commander);
  a.onMessage = [&](TMessage&) { b.NotifyCommandersOfRemoval(); };
  TMessage message(nullptr, kChangedImage);
  commander.BroadCastMessage(message);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  log.clear();
  commander.BroadCastMessage(message);
  EXPECT_EQ(log, std::vector<std::string>{"a"});
}

TEST(CommanderReentrancy, DestroyedListenersAreNeverCalled) {
  // Each way of losing a later listener during a pass: deleted directly,
  // unregistered first and then deleted, or deleted by a nested broadcast.
  enum class Way { Delete, UnregisterThenDelete, DeleteInNestedPass };
  for (Way way : {Way::Delete, Way::UnregisterThenDelete, Way::DeleteInNestedPass}) {
    std::vector<std::string> log;
    TCommander commander;
    Probe a("a", &log, &commander);
    Probe* victim = new Probe("victim", &log, &commander);
    Probe c("c", &log, &commander);
    TMessage message(nullptr, kChangedImage);
    bool nested = false;
    a.onMessage = [&](TMessage&) {
      if (!victim) return;
      if (way == Way::DeleteInNestedPass && !nested) {
        nested = true;
        commander.BroadCastMessage(message);  // a deletes the victim inside this nested pass
        return;
      }
      if (way == Way::UnregisterThenDelete) victim->NotifyCommandersOfRemoval();
      delete victim;
      victim = nullptr;
    };
    commander.BroadCastMessage(message);
    const std::vector<std::string> expected =
        way == Way::DeleteInNestedPass ? std::vector<std::string>{"a", "a", "c", "c"}
                                       : std::vector<std::string>{"a", "c"};
    EXPECT_EQ(log, expected) << int(way);
    EXPECT_EQ(commander.CountListeners(), 2);
  }
}

TEST(CommanderReentrancy, ListenerMayDeleteItselfAndStatusPassSkipsTheDead) {
  std::vector<std::string> log;
  class SelfDeleting : public TListener {
  public:
    SelfDeleting(std::vector<std::string>* log, TCommander* commander) : TListener(commander), log(log) {}
    bool ListenToMessage(TMessage&) override {
      log->push_back("self");
      delete this;
      return true;
    }
    std::vector<std::string>* log;
  };
  TCommander commander;
  new SelfDeleting(&log, &commander);
  Probe b("b", &log, &commander);
  TMessage message(nullptr, kChangedImage);
  commander.BroadCastMessage(message);
  EXPECT_EQ(log, (std::vector<std::string>{"self", "b"}));
  EXPECT_TRUE(commander.WasHandled());
  EXPECT_EQ(commander.CountListeners(), 1);

  // A status pass whose first listener deletes the second from inside
  // GetCommandStatus (through a broadcast of another commander).
  class Killer : public TListener {
  public:
    bool GetCommandStatus(unsigned long long, bool*, bool*) override {
      delete victim;
      return false;
    }
    TListener* victim = nullptr;
  };
  TCommander menu;
  Killer killer;
  menu.AddListener(&killer);
  auto* victim = new Probe("victim", &log, &menu);
  victim->knows = MessageId("copy");
  killer.victim = victim;
  log.clear();
  bool enabled = false, marked = false;
  EXPECT_FALSE(menu.GetListenerCommandStatus(MessageId("copy"), &enabled, &marked));
  EXPECT_TRUE(log.empty());
}

TEST(CommanderReentrancy, CommanderDestroyedByItsListenerEndsThePass) {
  std::vector<std::string> log;
  auto* commander = new TCommander;
  Probe a("a", &log, commander), b("b", &log, commander);
  a.onMessage = [&](TMessage&) {
    delete commander;
    commander = nullptr;
  };
  TMessage message(nullptr, kChangedImage);
  commander->BroadCastMessage(message);
  EXPECT_EQ(log, std::vector<std::string>{"a"});
  EXPECT_TRUE(a.Commanders()->isEmpty());
  EXPECT_TRUE(b.Commanders()->isEmpty());
}

TEST(CommanderReentrancy, NestedBroadcastDoesNotHideTheOuterAnswer) {
  std::vector<std::string> log;
  TCommander commander;
  Probe a("a", &log, &commander), b("b", &log, &commander);
  a.answer = true;
  TMessage inner(nullptr, MessageId("draw"));
  b.onMessage = [&](TMessage& m) {
    if (m.id == kChangedImage) {
      a.answer = false;
      commander.BroadCastMessage(inner);  // nobody answers this one
      a.answer = true;
    }
  };
  TMessage outer(nullptr, kChangedImage);
  commander.BroadCastMessage(outer);
  EXPECT_TRUE(commander.WasHandled());
}

TEST(LinkedList, NewestFirst) {
  int a = 1, b = 2, c = 3;
  TLinkedList list;
  EXPECT_EQ(list.GetListObject(0), nullptr);
  list.AddListObject(&a);
  list.AddListObject(&b);
  list.AddListObject(&c);
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(list.GetListObject(0), &c);
  EXPECT_EQ(list.GetListObject(2), &a);
  EXPECT_EQ(list.GetListObject(-1), nullptr);
  EXPECT_EQ(list.GetListObject(3), nullptr);
  list.DeleteListObject(&b);
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(list.GetListObject(1), &a);
  list.DeleteListObject(&b);  // absent: nothing
  EXPECT_EQ(list.count, 2);
  list.DeleteListObject(&c);
  EXPECT_EQ(list.GetListObject(0), &a);
}
