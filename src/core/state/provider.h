#pragma once

// The provider registry. Providers are global declarations that say how to build a value; a
// ProviderContainer (one per process, one per test) builds them on first use, keeps what is watched
// and disposes what nobody watches any more. Main loop only.
//
// Kinds of provider:
//   Provider<T>              a value built by a function; rebuilt when what it watched changes
//   ControllerProvider<C>    a Controller<State> subclass; watchers get its state (controller.h)
//   FutureProvider<T>        an asynchronous value from a Task<T>: AsyncValue<T> (async_value.h)
//   Family<P, Arg>           one provider of kind P per argument (user id, playlist id, ...)
//
// Declaring (in a .cc; an `extern const` in the header):
//   const state::Provider<std::string> userIdProvider([](state::Ref& ref) { ... });
//   const state::ControllerProvider<LibraryController> libraryControllerProvider(
//       [](state::Ref& ref) { return std::make_unique<LibraryController>(ref.watch(userIdProvider)); });
//   const state::FutureProvider<Layout> layoutProvider(
//       [](state::Ref& ref) { return loadLayout(ref.watch(userIdProvider)); },  // build is not a coroutine
//       state::Lifetime::keepAlive);
//   const state::Family<state::Provider<Status>, std::string> statusProvider(
//       [](state::Ref& ref, const std::string& playlistId) { ... });
//
// Using:
//   container.read(libraryControllerProvider)              // current state (builds on first use)
//   container.controller(libraryControllerProvider).load() // commands
//   auto sub = container.listen(statusProvider(id), [](const Status& s) { ... });   // RAII
//   container.invalidate(layoutProvider);                  // rebuilt now if watched, else at next use
//   container.invalidate(statusProvider);                  // every member of the family
//
// Lifetime: by default (Lifetime::autoDispose) an element nobody listens to or watches is disposed on
// the next main-loop turn; Lifetime::keepAlive ones stay until the container goes. Disposal runs the
// onDispose callbacks, destroys the controller and cancels a FutureProvider's task.
//
// Values returned by read/watch are references into the container: valid until the provider changes.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/async/awaiters.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/glib/source_id.h"
#include "core/state/async_value.h"
#include "core/state/controller.h"

namespace corvanta::state {

enum class Lifetime { autoDispose, keepAlive };

class ProviderContainer;
class Ref;
class Subscription;
template <typename T>
class Provider;
template <typename C>
class ControllerProvider;
template <typename T>
class FutureProvider;

namespace detail {

class ElementBase;

class ProviderBase;

// A family makes its members on demand and lets go of a member once no container holds an element
// of it: otherwise every argument ever used (every media id shown) would stay for the process.
class FamilyBase {
 public:
  FamilyBase() = default;
  virtual ~FamilyBase() = default;
  FamilyBase(const FamilyBase&) = delete;
  FamilyBase& operator=(const FamilyBase&) = delete;

  // `member` has no element left in any container (or was made and never built): it goes on a
  // later main-loop turn unless an element takes it up again by then.
  virtual void memberUnused(const ProviderBase& member) const = 0;

 protected:
  void scheduleRelease() const;
  virtual void releaseUnused() const = 0;

 private:
  mutable glib::SourceId release_;
};

class ProviderBase {
 public:
  ProviderBase(Lifetime lifetime, const FamilyBase* family) : lifetime_(lifetime), family_(family) {}
  virtual ~ProviderBase() = default;
  ProviderBase(const ProviderBase&) = delete;
  ProviderBase& operator=(const ProviderBase&) = delete;

  Lifetime lifetime() const { return lifetime_; }
  const FamilyBase* family() const { return family_; }
  virtual std::unique_ptr<ElementBase> createElement(ProviderContainer& container) const = 0;

  // The elements built from this provider, over every container.
  std::size_t elementCount() const { return elements_; }
  void elementCreated() const { ++elements_; }
  void elementDestroyed() const {
    if (--elements_ == 0 && family_) family_->memberUnused(*this);
  }

 private:
  Lifetime lifetime_;
  const FamilyBase* family_;
  mutable std::size_t elements_ = 0;
};

using ElementFactory = std::function<std::unique_ptr<ElementBase>(ProviderContainer&, const ProviderBase&)>;

}  // namespace detail

// Replaces how a provider (or every member of a family) is built, for tests.
struct Override {
  const detail::ProviderBase* provider = nullptr;
  const detail::FamilyBase* family = nullptr;
  detail::ElementFactory factory;
};

// Passed to build functions: reads other providers and registers what this one depends on. Valid as
// long as the element lives (a controller may keep it to read other providers later).
class Ref {
 public:
  // The other provider's value; this one is rebuilt when it changes.
  template <typename P>
  const auto& watch(const P& provider);
  // The other provider's value, without depending on it.
  template <typename P>
  const auto& read(const P& provider);
  template <typename C>
  C& controller(const ControllerProvider<C>& provider);
  // Calls `onChange(value)` on each change of `provider` until this element is rebuilt or disposed.
  template <typename P, typename F>
  void listen(const P& provider, F onChange);
  // Runs when the current build is dropped (rebuild, invalidation or disposal).
  void onDispose(std::function<void()> callback);
  // Keeps this element (and its value) after its last watcher goes, until it is invalidated or the
  // container goes; for values worth keeping once they arrived (pictures, for one).
  void keepAlive();
  // Invalidates this provider on the next main-loop turn, so that a controller may call it from one
  // of its own methods without being destroyed under itself.
  void invalidateSelf();
  ProviderContainer& container();

 private:
  friend class detail::ElementBase;
  explicit Ref(detail::ElementBase& self) : self_(self) {}
  detail::ElementBase& self_;
};

namespace detail {

class ElementBase {
 public:
  ElementBase(ProviderContainer& container, const ProviderBase& provider);
  virtual ~ElementBase();
  ElementBase(const ElementBase&) = delete;
  ElementBase& operator=(const ElementBase&) = delete;

  const ProviderBase& provider() const { return provider_; }
  ProviderContainer& container() const { return container_; }
  Ref& ref() { return ref_; }

  // Builds when not built yet; rethrows a build error.
  void ensureBuilt();
  bool built() const { return built_; }
  // Drops the current build; rebuilds at once (and tells watchers) when watched, else at next use.
  void invalidate();
  // Drops everything; the container erases the element afterwards.
  void dispose();

  std::uint64_t addListener(std::function<void()> onChange);
  void removeListener(std::uint64_t id);
  bool isListened() const { return !listeners_.empty() || !dependents_.empty(); }
  void watchFrom(ElementBase& dependent);
  void keepForBuild(Subscription subscription);
  void addOnDispose(std::function<void()> callback) { onDispose_.push_back(std::move(callback)); }
  void keepAlive() { keptAlive_ = true; }
  bool keptAlive() const { return keptAlive_; }

 protected:
  // Builds a new value (keeping the old one until replaced); returns whether watchers must be told.
  virtual bool rebuildValue(Ref& ref) = 0;
  virtual void dropValue() = 0;
  // Tells listeners and dependents that the value changed.
  void notifyChanged();
  bool building() const { return building_; }
  bool hasBuildError() const { return static_cast<bool>(buildError_); }

 private:
  bool rebuild();
  void unlinkBuild();

  ProviderContainer& container_;
  const ProviderBase& provider_;
  Ref ref_;
  std::uint64_t nextListenerId_ = 1;
  std::map<std::uint64_t, std::function<void()>> listeners_;
  std::set<ElementBase*> dependents_;
  std::set<ElementBase*> dependencies_;
  std::vector<std::function<void()>> onDispose_;
  std::vector<Subscription> buildSubscriptions_;
  std::exception_ptr buildError_;
  bool built_ = false;
  bool building_ = false;
  bool keptAlive_ = false;
};

}  // namespace detail

// A listener's registration; dropping it stops the calls (and may let the provider be disposed).
class Subscription {
 public:
  Subscription() = default;
  Subscription(std::weak_ptr<bool> containerAlive, detail::ElementBase* element, std::uint64_t id)
      : alive_(std::move(containerAlive)), element_(element), id_(id) {}
  Subscription(Subscription&& other) noexcept
      : alive_(std::move(other.alive_)), element_(std::exchange(other.element_, nullptr)), id_(other.id_) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      alive_ = std::move(other.alive_);
      element_ = std::exchange(other.element_, nullptr);
      id_ = other.id_;
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  void cancel();
  bool active() const { return element_ && !alive_.expired(); }

 private:
  std::weak_ptr<bool> alive_;
  detail::ElementBase* element_ = nullptr;
  std::uint64_t id_ = 0;
};

class ProviderContainer {
 public:
  explicit ProviderContainer(std::vector<Override> overrides = {});
  ~ProviderContainer();  // disposes every element
  ProviderContainer(const ProviderContainer&) = delete;
  ProviderContainer& operator=(const ProviderContainer&) = delete;

  // The provider's value (Provider), state (ControllerProvider) or AsyncValue (FutureProvider).
  template <typename P>
  const auto& read(const P& provider) {
    auto& element = elementOf(provider);
    scheduleDisposeCheck(&element);
    return element.value();
  }
  template <typename C>
  C& controller(const ControllerProvider<C>& provider) {
    auto& element = elementOf(provider);
    scheduleDisposeCheck(&element);
    return element.controller();
  }
  // Calls `onChange(value)` on every change until the subscription goes; with `fireImmediately`, once
  // at once with the current value.
  template <typename P, typename F>
  [[nodiscard]] Subscription listen(const P& provider, F onChange, bool fireImmediately = false) {
    auto& element = elementOf(provider);
    auto* typed = &element;
    const std::uint64_t id = element.addListener([typed, onChange]() mutable { onChange(typed->value()); });
    Subscription subscription(alive_, &element, id);
    if (fireImmediately) onChange(element.value());
    return subscription;
  }

  void invalidate(const detail::ProviderBase& provider);
  // Invalidates every built member of the family.
  void invalidate(const detail::FamilyBase& family);
  // Invalidates, then reads the fresh value.
  template <typename P>
  const auto& refresh(const P& provider) {
    invalidate(static_cast<const detail::ProviderBase&>(provider));
    return read(provider);
  }

  // Whether the provider currently has an element in this container (built or not).
  bool contains(const detail::ProviderBase& provider) const { return elements_.count(&provider) != 0; }
  std::size_t size() const { return elements_.size(); }

 private:
  friend class Ref;
  friend class Subscription;
  friend class detail::ElementBase;

  template <typename P>
  typename P::Element& elementOf(const P& provider) {
    auto& typed = static_cast<typename P::Element&>(element(provider));
    typed.ensureBuilt();
    return typed;
  }
  detail::ElementBase& element(const detail::ProviderBase& provider);
  void scheduleDisposeCheck(detail::ElementBase* element);
  void runDisposeChecks();
  void invalidateLater(const detail::ProviderBase& provider);

  std::vector<Override> overrides_;
  std::map<const detail::ProviderBase*, std::unique_ptr<detail::ElementBase>> elements_;
  std::set<const detail::ProviderBase*> disposeCandidates_;
  glib::SourceId disposeCheck_;
  std::vector<const detail::ProviderBase*> pendingInvalidations_;
  glib::SourceId invalidation_;
  std::shared_ptr<bool> alive_;
  bool destroying_ = false;
};

// ---- provider kinds ------------------------------------------------------------------------------

namespace detail {

template <typename T>
class ValueElement final : public ElementBase {
 public:
  using Build = std::function<T(Ref&)>;
  ValueElement(ProviderContainer& container, const ProviderBase& provider, Build build)
      : ElementBase(container, provider), build_(std::move(build)) {}
  const T& value() {
    ensureBuilt();
    return *value_;
  }

 protected:
  bool rebuildValue(Ref& ref) override {
    std::optional<T> next(build_(ref));
    bool changed = true;
    if constexpr (std::equality_comparable<T>) changed = !value_ || !(*value_ == *next);
    value_ = std::move(next);
    return changed;
  }
  void dropValue() override { value_.reset(); }

 private:
  Build build_;
  std::optional<T> value_;
};

template <typename C>
class ControllerElement final : public ElementBase {
 public:
  using Build = std::function<std::unique_ptr<C>(Ref&)>;
  using State = typename C::State;
  ControllerElement(ProviderContainer& container, const ProviderBase& provider, Build build)
      : ElementBase(container, provider), build_(std::move(build)) {}
  ~ControllerElement() override { dropValue(); }
  const State& value() {
    ensureBuilt();
    return controller_->state();
  }
  C& controller() {
    ensureBuilt();
    return *controller_;
  }

 protected:
  bool rebuildValue(Ref& ref) override {
    std::unique_ptr<C> next = build_(ref);
    if (!next) throw std::logic_error("controller build returned nothing");
    next->onChange_ = [this] { notifyChanged(); };
    dropValue();
    controller_ = std::move(next);
    return true;
  }
  void dropValue() override {
    if (controller_) {
      controller_->onChange_ = nullptr;
      controller_.reset();
    }
  }

 private:
  Build build_;
  std::unique_ptr<C> controller_;
};

template <typename T>
class FutureElement final : public ElementBase {
 public:
  using Build = std::function<async::Task<T>(Ref&)>;
  FutureElement(ProviderContainer& container, const ProviderBase& provider, Build build)
      : ElementBase(container, provider), build_(std::move(build)) {}
  ~FutureElement() override { scope_.reset(); }
  const AsyncValue<T>& value() {
    ensureBuilt();
    return state_;
  }

 protected:
  bool rebuildValue(Ref& ref) override {
    async::Task<T> task;
    try {
      task = build_(ref);
    } catch (...) {
      // A build that fails before its task starts is an error value, like a failing task.
      scope_.reset();
      state_ = state_.withError(std::current_exception());
      return true;
    }
    scope_ = std::make_unique<async::TaskScope>();  // the previous build's task is cancelled
    state_ = state_.hasValue() ? state_.reloading() : AsyncValue<T>::loading();
    async::spawn(*scope_, std::move(task), [this](async::Outcome<T> outcome) {
      state_ = outcome.ok() ? AsyncValue<T>::data(std::move(*outcome.value)) : state_.withError(outcome.error);
      if (!building()) notifyChanged();
    });
    return true;
  }
  void dropValue() override {
    scope_.reset();
    state_ = AsyncValue<T>::loading();
  }

 private:
  Build build_;
  AsyncValue<T> state_;
  std::unique_ptr<async::TaskScope> scope_;
};

template <typename P, typename Arg>
class FamilyMember;

}  // namespace detail

template <typename T>
class Provider : public detail::ProviderBase {
 public:
  using Element = detail::ValueElement<T>;
  using Build = typename Element::Build;
  explicit Provider(Build build, Lifetime lifetime = Lifetime::autoDispose, const detail::FamilyBase* family = nullptr)
      : ProviderBase(lifetime, family), build_(std::move(build)) {}
  std::unique_ptr<detail::ElementBase> createElement(ProviderContainer& container) const override {
    return std::make_unique<Element>(container, *this, build_);
  }
  Override overrideWith(Build build) const {
    return Override{this, nullptr, [build](ProviderContainer& c, const detail::ProviderBase& p) {
                      return std::unique_ptr<detail::ElementBase>(std::make_unique<Element>(c, p, build));
                    }};
  }
  Override overrideWithValue(T value) const {
    return overrideWith([value](Ref&) { return value; });
  }

 private:
  Build build_;
};

template <typename C>
class ControllerProvider : public detail::ProviderBase {
 public:
  using Element = detail::ControllerElement<C>;
  using Build = typename Element::Build;
  explicit ControllerProvider(Build build, Lifetime lifetime = Lifetime::autoDispose,
                              const detail::FamilyBase* family = nullptr)
      : ProviderBase(lifetime, family), build_(std::move(build)) {}
  std::unique_ptr<detail::ElementBase> createElement(ProviderContainer& container) const override {
    return std::make_unique<Element>(container, *this, build_);
  }
  // `build` may return a test double derived from C.
  Override overrideWith(Build build) const {
    return Override{this, nullptr, [build](ProviderContainer& c, const detail::ProviderBase& p) {
                      return std::unique_ptr<detail::ElementBase>(std::make_unique<Element>(c, p, build));
                    }};
  }

 private:
  Build build_;
};

template <typename T>
class FutureProvider : public detail::ProviderBase {
 public:
  using Element = detail::FutureElement<T>;
  using Build = typename Element::Build;
  explicit FutureProvider(Build build, Lifetime lifetime = Lifetime::autoDispose,
                          const detail::FamilyBase* family = nullptr)
      : ProviderBase(lifetime, family), build_(std::move(build)) {}
  std::unique_ptr<detail::ElementBase> createElement(ProviderContainer& container) const override {
    return std::make_unique<Element>(container, *this, build_);
  }
  Override overrideWith(Build build) const {
    return Override{this, nullptr, [build](ProviderContainer& c, const detail::ProviderBase& p) {
                      return std::unique_ptr<detail::ElementBase>(std::make_unique<Element>(c, p, build));
                    }};
  }
  // The value is there at once (data, never loading).
  Override overrideWithValue(T value) const {
    return overrideWith([value](Ref&) { return immediate(value); });
  }

 private:
  static async::Task<T> immediate(T value) { co_return value; }
  Build build_;
};

namespace detail {

template <typename P>
struct FamilyBuild;
template <typename T>
struct FamilyBuild<Provider<T>> {
  template <typename Arg>
  using Fn = std::function<T(Ref&, const Arg&)>;
};
template <typename C>
struct FamilyBuild<ControllerProvider<C>> {
  template <typename Arg>
  using Fn = std::function<std::unique_ptr<C>(Ref&, const Arg&)>;
};
template <typename T>
struct FamilyBuild<FutureProvider<T>> {
  template <typename Arg>
  using Fn = std::function<async::Task<T>(Ref&, const Arg&)>;
};

template <typename P, typename Arg>
class FamilyMember final : public P {
 public:
  FamilyMember(typename P::Build build, Lifetime lifetime, const FamilyBase* family, Arg arg)
      : P(std::move(build), lifetime, family), arg_(std::move(arg)) {}
  const Arg& arg() const { return arg_; }

 private:
  Arg arg_;
};

}  // namespace detail

// One provider of kind P per argument; `family(arg)` gives the same provider for equal arguments
// as long as some container holds an element of it. A member no container holds (disposed, or never
// built) is released on a later main-loop turn and made afresh at its next use, so keep the
// reference only while watching or within one turn. Arg needs operator<.
template <typename P, typename Arg>
class Family : public detail::FamilyBase {
 public:
  using Build = typename detail::FamilyBuild<P>::template Fn<Arg>;

  explicit Family(Build build, Lifetime lifetime = Lifetime::autoDispose)
      : build_(std::move(build)), lifetime_(lifetime) {}

  const P& operator()(const Arg& arg) const {
    auto it = members_.find(arg);
    if (it == members_.end()) {
      Build build = build_;
      typename P::Build bound = [build, arg](Ref& ref) { return build(ref, arg); };
      it = members_
               .emplace(arg, std::make_unique<detail::FamilyMember<P, Arg>>(std::move(bound), lifetime_, this, arg))
               .first;
      memberUnused(*it->second);  // until an element takes it up
    }
    return *it->second;
  }

  // The members made and not released yet.
  std::size_t memberCount() const { return members_.size(); }

  void memberUnused(const detail::ProviderBase& member) const override {
    unused_.push_back(static_cast<const detail::FamilyMember<P, Arg>&>(member).arg());
    scheduleRelease();
  }

  // Replaces the build of every member.
  Override overrideWith(Build build) const {
    return Override{nullptr, this, [build](ProviderContainer& c, const detail::ProviderBase& p) {
                      const auto& member = static_cast<const detail::FamilyMember<P, Arg>&>(p);
                      Arg arg = member.arg();
                      typename P::Build bound = [build, arg](Ref& ref) { return build(ref, arg); };
                      return std::unique_ptr<detail::ElementBase>(
                          std::make_unique<typename P::Element>(c, p, std::move(bound)));
                    }};
  }

 protected:
  void releaseUnused() const override {
    std::vector<Arg> unused;
    unused.swap(unused_);
    for (const Arg& arg : unused) {
      auto it = members_.find(arg);
      if (it != members_.end() && it->second->elementCount() == 0) members_.erase(it);
    }
  }

 private:
  Build build_;
  Lifetime lifetime_;
  mutable std::map<Arg, std::unique_ptr<detail::FamilyMember<P, Arg>>> members_;
  // Arguments whose member had no element at some point since the last release.
  mutable std::vector<Arg> unused_;
};

// ---- Ref -----------------------------------------------------------------------------------------

template <typename P>
const auto& Ref::watch(const P& provider) {
  // Depend first, build second: a dependency whose build fails still rebuilds this one once fixed.
  auto& element = static_cast<typename P::Element&>(container().element(provider));
  element.watchFrom(self_);
  return element.value();
}

template <typename P>
const auto& Ref::read(const P& provider) {
  return container().read(provider);
}

template <typename C>
C& Ref::controller(const ControllerProvider<C>& provider) {
  return container().controller(provider);
}

template <typename P, typename F>
void Ref::listen(const P& provider, F onChange) {
  self_.keepForBuild(container().listen(provider, std::move(onChange)));
}

// Waits until a FutureProvider has data (or an error, which it throws) and gives the value.
template <typename T>
async::Task<T> futureOf(ProviderContainer* container, const FutureProvider<T>* provider) {
  while (true) {
    std::optional<async::Completion<void>> pending;
    Subscription subscription = container->listen(*provider, [&pending](const AsyncValue<T>& value) {
      if (!value.isLoading() && pending) pending->resolve();
    });
    const AsyncValue<T>& now = container->read(*provider);
    if (!now.isLoading()) co_return now.requireValue();
    auto start = [&pending](async::Completion<void> completion) { pending.emplace(std::move(completion)); };
    co_await async::fromCallback<void>(start);
  }
}

}  // namespace corvanta::state
