#include "core/messaging/Commander.h"

#include <vector>

namespace {

// One pass of a commander over its listeners (a TMessage broadcast or a
// status query). The pass works on a copy of the listener list taken when it
// began. Passes nest on the call stack, so the active ones form a chain from
// the innermost outwards. A listener that is destroyed clears itself from
// every active pass; a commander that is destroyed clears itself, which ends
// its passes. Messaging runs on the interface thread; the chain is kept per
// thread so that a stray use elsewhere cannot corrupt it.
struct ListenerPass {
  TCommander* commander;
  std::vector<TListener*> listeners;
  ListenerPass* outer;
};

thread_local ListenerPass* activePasses = nullptr;

class ScopedPass {
public:
  ScopedPass(TCommander* commander, const TListenerList& list)
      : pass{commander, std::vector<TListener*>(list.begin(), list.end()), activePasses} {
    activePasses = &pass;
  }
  ~ScopedPass() { activePasses = pass.outer; }
  ScopedPass(const ScopedPass&) = delete;
  ScopedPass& operator=(const ScopedPass&) = delete;

  ListenerPass pass;
};

}  // namespace

// ---------------------------------------------------------------- TCommander

TCommander::TCommander() : listeners(new TListenerList) {}

TCommander::TCommander(const TCommander&) : listeners(new TListenerList) {}

TCommander& TCommander::operator=(const TCommander&) { return *this; }

TCommander::~TCommander() {
  RemoveAllListeners();
  for (ListenerPass* p = activePasses; p; p = p->outer)
    if (p->commander == this) p->commander = nullptr;
  delete listeners;
}

void TCommander::AddListener(TListener* listener) {
  if (!listener) return;
  if (!listeners) listeners = new TListenerList;
  if (!listeners->contains(listener)) listeners->append(listener);
  listener->AddCommander(this);
}

void TCommander::AddListener(TListener* listener, unsigned long long id) {
  if (!listener) return;
  AddListener(listener);
  listener->AddMessageCode(id);
}

bool TCommander::EraseListenerEntry(TListener* listener) {
  return listeners && listeners->removeOne(listener);
}

void TCommander::RemoveListener(TListener* listener) {
  if (!listener || !EraseListenerEntry(listener)) return;
  listener->EraseCommanderEntry(this);
}

void TCommander::RemoveAllListeners() {
  while (listeners && !listeners->isEmpty()) {
    TListener* listener = listeners->takeFirst();
    listener->EraseCommanderEntry(this);
  }
}

bool TCommander::HasListener(const TListener* listener) const {
  return listeners && listeners->contains(const_cast<TListener*>(listener));
}

TListener* TCommander::GetListenerToMessage(unsigned long long id) const {
  if (!listeners) return nullptr;
  for (TListener* listener : *listeners)
    if (listener->HasMessageCode(id)) return listener;
  return nullptr;
}

bool TCommander::IsAnyoneListeningToMessage(unsigned long long id) const {
  return GetListenerToMessage(id) != nullptr;
}

void TCommander::BroadCastMessage(unsigned long long id) {
  handled = IsAnyoneListeningToMessage(id);
}

void TCommander::BroadCastMessage(TMessage& message) {
  handled = false;
  message.sender = this;
  if (!listeners || listeners->isEmpty()) return;

  ScopedPass scope(this, *listeners);
  ListenerPass& pass = scope.pass;
  bool anyHandled = false;
  for (size_t i = 0; i < pass.listeners.size(); ++i) {
    TListener* listener = pass.listeners[i];
    if (!listener) continue;  // destroyed by an earlier handler of this pass
    const bool answered = listener->ListenToMessage(message);
    if (!pass.commander) return;  // a handler destroyed this commander
    if (answered) anyHandled = true;
  }
  // Set at the end so that a nested broadcast of this commander from inside
  // a handler does not hide the answer of this one.
  handled = anyHandled;
}

bool TCommander::GetListenerCommandStatus(unsigned long long id, bool* enabled, bool* marked) {
  if (!listeners || listeners->isEmpty()) return false;

  ScopedPass scope(this, *listeners);
  ListenerPass& pass = scope.pass;
  for (size_t i = 0; i < pass.listeners.size(); ++i) {
    TListener* listener = pass.listeners[i];
    if (!listener) continue;
    if (listener->GetCommandStatus(id, enabled, marked)) return true;
    if (!pass.commander) return false;
  }
  return false;
}

// ----------------------------------------------------------------- TListener

TListener::TListener(TCommander* commander) {
  if (commander) {
    commanders = new QList<TCommander*>;
    commander->AddListener(this);
  }
}

TListener::TListener(const TListener&) {}

TListener& TListener::operator=(const TListener&) { return *this; }

TListener::~TListener() {
  NotifyCommandersOfRemoval();
  // A broadcast that is running must not call this listener any more, even
  // when it was unregistered before it was destroyed.
  for (ListenerPass* p = activePasses; p; p = p->outer)
    for (TListener*& listener : p->listeners)
      if (listener == this) listener = nullptr;
  delete messageCodes;
}

void TListener::DoCommand(unsigned long long id, bool* handled) {
  if (handled) *handled = false;
}

bool TListener::GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) {
  if (id == reinterpret_cast<unsigned long long>(this)) {
    if (enabled) *enabled = false;
    if (marked) *marked = true;
    return true;
  }
  if (HasMessageCode(id)) {
    if (enabled) *enabled = true;
  }
  return false;
}

bool TListener::GetCommandStatus(TMessage& message, bool* enabled, bool* marked) {
  return GetCommandStatus(message.id, enabled, marked);
}

bool TListener::ListenToMessage(TMessage& message) { return false; }

bool TListener::ListenToMessage(unsigned long long id) {
  bool handled = false;
  DoCommand(id, &handled);
  return handled;
}

void TListener::AddCommander(TCommander* commander) {
  if (!commander) return;
  if (!commanders) commanders = new QList<TCommander*>;
  if (!commanders->contains(commander)) commanders->append(commander);
}

void TListener::AddMessageCode(unsigned long long id) {
  if (!messageCodes) messageCodes = new QList<unsigned long long>;
  messageCodes->append(id);
}

void TListener::RemoveMessageCode(unsigned long long id) {
  if (messageCodes) messageCodes->removeOne(id);
}

bool TListener::HasMessageCode(unsigned long long id) const {
  return messageCodes && messageCodes->contains(id);
}

void TListener::EraseCommanderEntry(TCommander* commander) {
  if (commanders) commanders->removeOne(commander);
}

void TListener::NotifyCommandersOfRemoval() {
  if (!commanders) return;
  while (!commanders->isEmpty()) {
    TCommander* commander = commanders->takeFirst();
    commander->EraseListenerEntry(this);
  }
  delete commanders;
  commanders = nullptr;
}

// --------------------------------------------------------------- TLinkedList

TLinkedList::~TLinkedList() {
  while (head) {
    TEntry* next = head->next;
    delete head;
    head = next;
    --count;
  }
}

void TLinkedList::AddListObject(void* object) {
  TEntry* entry = new TEntry;
  entry->object = object;
  entry->next = head;
  head = entry;
  ++count;
}

void TLinkedList::DeleteListObject(void* object) {
  TEntry** link = &head;
  while (*link && (*link)->object != object) link = &(*link)->next;
  if (!*link) return;
  TEntry* entry = *link;
  *link = entry->next;
  delete entry;
  --count;
}

void* TLinkedList::GetListObject(int index) const {
  if (index < 0 || index >= count) return nullptr;
  TEntry* entry = head;
  for (int i = 0; i < index && entry; ++i) entry = entry->next;
  return entry ? entry->object : nullptr;
}
