#pragma once
// Command messaging between documents, objects and windows.
//
// A TCommander keeps an ordered list of TListeners and sends them 64-bit
// message ids, either bare (BroadCastMessage(id) only records whether some
// listener registered the id; no listener is called) or wrapped in a TMessage
// (each listener's ListenToMessage is called). Listeners answer menu-command
// state through GetCommandStatus. Four-character codes (FourCharCode.h) sit in
// the low 32 bits of an id.
//
// Interface thread only; nothing is locked. Handlers may register, unregister
// or destroy listeners (and broadcast again) while a broadcast runs: the pass
// in progress visits the listeners registered when it began, in registration
// order, except those destroyed in the meantime, which are never called. A
// commander destroyed by one of its own listeners ends its pass at once.

#include <QList>

class TCommander;
class TListener;

// Sender, id and data pointer of one message. The receiver interprets the
// data by id; the message does not own it.
struct TMessage {
  TCommander* sender = nullptr;  // overwritten by the broadcast with the broadcasting commander
  unsigned long long id = 0;
  void* data = nullptr;

  TMessage() = default;
  TMessage(TCommander* from, unsigned long long messageId, void* messageData = nullptr)
      : sender(from), id(messageId), data(messageData) {}
};

// The listeners of one commander, in registration order. Refers to the
// listeners only; never owns them.
class TListenerList : public QList<TListener*> {};

// Plain (non-polymorphic) base mixed into documents and windows that send
// messages. Copies start with no listeners.
class TCommander {
public:
  TCommander();
  TCommander(const TCommander&);
  TCommander& operator=(const TCommander&);  // keeps this commander's own listeners
  ~TCommander();

  // Registers a listener (once; a second registration is ignored) and, in the
  // second form, adds id to its message-code list (duplicates allowed).
  void AddListener(TListener* listener);
  void AddListener(TListener* listener, unsigned long long id);
  // Unregisters one listener from this commander; nothing when it is absent.
  void RemoveListener(TListener* listener);
  void RemoveAllListeners();

  // The first listener, in registration order, that registered id; or null.
  TListener* GetListenerToMessage(unsigned long long id) const;
  bool IsAnyoneListeningToMessage(unsigned long long id) const;

  // Bare id: sets the handled flag when some listener registered id. Calls
  // no listener operation.
  void BroadCastMessage(unsigned long long id);
  // Stamps this commander as sender and offers the message to every
  // listener; the handled flag tells whether any of them returned true.
  void BroadCastMessage(TMessage& message);

  // Asks the listeners in turn until one answers true. Outputs are written
  // only by listeners that know the id, so callers preset them.
  bool GetListenerCommandStatus(unsigned long long id, bool* enabled, bool* marked);

  // The result of the last broadcast.
  bool WasHandled() const { return handled; }
  int CountListeners() const { return listeners ? int(listeners->size()) : 0; }
  bool HasListener(const TListener* listener) const;

private:
  friend class TListener;
  // Removes the first entry of listener from the list, keeping the other
  // side as it is (the caller updates the listener).
  bool EraseListenerEntry(TListener* listener);

  TListenerList* listeners;
  bool handled = false;
};

// Polymorphic base of everything that receives messages. Copies start
// unregistered and with no message codes.
class TListener {
public:
  explicit TListener(TCommander* commander = nullptr);
  TListener(const TListener&);
  TListener& operator=(const TListener&);  // keeps this listener's own registrations
  virtual ~TListener();

  virtual void DoCommand(unsigned long long id, bool* handled);
  // Default: an id equal to this listener's address answers disabled and
  // marked (true); a registered code answers enabled and lets the question
  // go on (false); anything else leaves the outputs alone (false).
  virtual bool GetCommandStatus(unsigned long long id, bool* enabled, bool* marked);
  virtual bool GetCommandStatus(TMessage& message, bool* enabled, bool* marked);
  virtual bool ListenToMessage(TMessage& message);

  // Offers a bare id to this listener alone through DoCommand.
  bool ListenToMessage(unsigned long long id);

  void AddCommander(TCommander* commander);
  void AddMessageCode(unsigned long long id);
  // Removes the first occurrence of id from the message-code list.
  void RemoveMessageCode(unsigned long long id);
  bool HasMessageCode(unsigned long long id) const;
  // Unregisters from every commander; the message codes stay.
  void NotifyCommandersOfRemoval();

  const QList<TCommander*>* Commanders() const { return commanders; }
  const QList<unsigned long long>* MessageCodes() const { return messageCodes; }

private:
  friend class TCommander;
  void EraseCommanderEntry(TCommander* commander);

  QList<TCommander*>* commanders = nullptr;          // created when first needed
  QList<unsigned long long>* messageCodes = nullptr;  // created when first needed
};

// Node of the untyped singly linked list.
struct TEntry {
  void* object = nullptr;
  TEntry* next = nullptr;
  ~TEntry() { next = nullptr; }
};

// Untyped singly linked list: owns its nodes, never the objects. The newest
// object is at index 0.
class TLinkedList {
public:
  TLinkedList() = default;
  TLinkedList(const TLinkedList&) = delete;
  TLinkedList& operator=(const TLinkedList&) = delete;
  ~TLinkedList();

  void AddListObject(void* object);
  void DeleteListObject(void* object);
  void* GetListObject(int index) const;

  long long count = 0;
  TEntry* head = nullptr;
};
