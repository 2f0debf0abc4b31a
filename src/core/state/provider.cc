/*
 * Drives the provider graph at run time: elements are made on first use, built on demand, told of
 * changes and disposed once nobody needs them. A read goes through the container to the element,
 * whose ensureBuilt runs the build, and watches made there link the two elements in both
 * directions by raw pointer. A change calls the listeners, then invalidates the dependents, which
 * rebuild if watched themselves. Disposal checks, deferred invalidations and family releases wait
 * for an idle callback, and unlinkBuild must clear an element's links before it is destroyed.
 */
#include "core/state/provider.h"

#include <algorithm>

#include "core/async/main_context.h"

namespace corvanta::state {

// ---- Ref ----

void Ref::onDispose(std::function<void()> callback) { self_.addOnDispose(std::move(callback)); }

void Ref::keepAlive() { self_.keepAlive(); }

void Ref::invalidateSelf() { self_.container().invalidateLater(self_.provider()); }

ProviderContainer& Ref::container() { return self_.container(); }

// ---- ElementBase ----

namespace detail {

void FamilyBase::scheduleRelease() const {
  // One pending idle callback serves all members that fall unused before it runs.
  if (release_.active()) return;
  release_ = glib::SourceId::idle(
      [this] {
        releaseUnused();
        return false;
      },
      async::mainContext());
}

ElementBase::ElementBase(ProviderContainer& container, const ProviderBase& provider)
    : container_(container), provider_(provider), ref_(*this) {
  provider_.elementCreated();
}

ElementBase::~ElementBase() { provider_.elementDestroyed(); }

void ElementBase::ensureBuilt() {
  // Reached when the build of this element, directly or through another provider, asks for its own
  // value.
  if (building_) throw std::logic_error("a provider depends on itself");
  if (!built_) rebuild();
  // A failed build counts as built: later reads rethrow the stored error without running the build
  // again until an invalidation.
  if (buildError_) std::rethrow_exception(buildError_);
}

bool ElementBase::rebuild() {
  building_ = true;
  // Stays true when the build throws, so dependents hear of a failure too.
  bool changed = true;
  try {
    changed = rebuildValue(ref_);
    buildError_ = nullptr;
  } catch (...) {
    buildError_ = std::current_exception();
    dropValue();
  }
  building_ = false;
  built_ = true;
  return changed;
}

void ElementBase::invalidate() {
  // Nothing to drop before the first build, and a build in progress is not restarted from within.
  if (!built_ || building_) return;
  unlinkBuild();
  if (isListened()) {
    // The old value is still there to compare with. If a Provider<bool> returns n > 2 and n goes
    // from 3 to 5, the result stays true, rebuild gives false and the change stops here.
    if (rebuild()) notifyChanged();
  } else {
    dropValue();
  }
}

void ElementBase::dispose() {
  unlinkBuild();
  dropValue();
}

void ElementBase::unlinkBuild() {
  built_ = false;
  buildError_ = nullptr;
  keptAlive_ = false;  // a new build decides again
  std::vector<std::function<void()>> callbacks;
  callbacks.swap(onDispose_);
  // Last registered runs first, and before dropValue, so callbacks still find the old value in
  // place.
  for (auto it = callbacks.rbegin(); it != callbacks.rend(); ++it) (*it)();
  buildSubscriptions_.clear();
  for (ElementBase* dependency : dependencies_) {
    dependency->dependents_.erase(this);
    // The check is deferred, so a dependency that the coming rebuild watches again keeps its
    // element and value.
    container_.scheduleDisposeCheck(dependency);
  }
  dependencies_.clear();
}

void ElementBase::notifyChanged() {
  // Listeners read the value, which would only rethrow the error; dependents are still invalidated
  // below.
  if (!buildError_) {
    // Listeners may add or drop listeners while we call them: walk a snapshot of the ids.
    std::vector<std::uint64_t> ids;
    ids.reserve(listeners_.size());
    for (const auto& [id, listener] : listeners_) ids.push_back(id);
    for (std::uint64_t id : ids) {
      auto it = listeners_.find(id);
      if (it == listeners_.end()) continue;
      std::function<void()> listener = it->second;  // a listener may drop its own subscription
      try {
        listener();
      } catch (...) {
        async::reportUnhandledError(std::current_exception());
      }
    }
  }
  std::vector<ElementBase*> dependents(dependents_.begin(), dependents_.end());
  for (ElementBase* dependent : dependents) {
    // An earlier invalidation may have unlinked this dependent, so the pointer is looked up before
    // it is used.
    if (dependents_.count(dependent)) dependent->invalidate();
  }
}

std::uint64_t ElementBase::addListener(std::function<void()> onChange) {
  const std::uint64_t id = nextListenerId_++;
  listeners_.emplace(id, std::move(onChange));
  return id;
}

void ElementBase::removeListener(std::uint64_t id) {
  listeners_.erase(id);
  if (!isListened()) container_.scheduleDisposeCheck(this);
}

void ElementBase::watchFrom(ElementBase& dependent) {
  if (&dependent == this) throw std::logic_error("a provider watches itself");
  dependents_.insert(&dependent);
  dependent.dependencies_.insert(this);
}

void ElementBase::keepForBuild(Subscription subscription) { buildSubscriptions_.push_back(std::move(subscription)); }

}  // namespace detail

// ---- Subscription ----

void Subscription::cancel() {
  detail::ElementBase* element = std::exchange(element_, nullptr);
  // The registered listener keeps the element from disposal while the container lives; after that
  // the pointer dangles and must not be touched.
  if (element && !alive_.expired()) element->removeListener(id_);
}

// ---- ProviderContainer ----

ProviderContainer::ProviderContainer(std::vector<Override> overrides)
    : overrides_(std::move(overrides)), alive_(std::make_shared<bool>(true)) {}

ProviderContainer::~ProviderContainer() {
  destroying_ = true;
  alive_.reset();  // subscriptions that outlive the container do nothing
  disposeCheck_.remove();
  invalidation_.remove();
  // Dispose all before freeing any: unlinkBuild reaches into the dependencies, which must still
  // exist.
  for (auto& [provider, element] : elements_) element->dispose();
  elements_.clear();
}

detail::ElementBase& ProviderContainer::element(const detail::ProviderBase& provider) {
  auto it = elements_.find(&provider);
  if (it != elements_.end()) return *it->second;
  const detail::ElementFactory* factory = nullptr;
  for (const Override& candidate : overrides_) {
    if (candidate.provider == &provider) {
      factory = &candidate.factory;
      break;
    }
  }
  // An override of the exact provider wins over one for its family.
  if (!factory && provider.family()) {
    for (const Override& candidate : overrides_) {
      if (candidate.family == provider.family()) {
        factory = &candidate.factory;
        break;
      }
    }
  }
  std::unique_ptr<detail::ElementBase> created =
      factory ? (*factory)(*this, provider) : provider.createElement(*this);
  auto& result = *created;
  elements_.emplace(&provider, std::move(created));
  // An element that is read once and never watched would otherwise stay in the map.
  scheduleDisposeCheck(&result);
  return result;
}

void ProviderContainer::invalidate(const detail::ProviderBase& provider) {
  auto it = elements_.find(&provider);
  if (it != elements_.end()) it->second->invalidate();
}

void ProviderContainer::invalidate(const detail::FamilyBase& family) {
  // Rebuilding may add elements to the map, so the members are collected first.
  std::vector<const detail::ProviderBase*> members;
  for (const auto& [provider, element] : elements_) {
    if (provider->family() == &family) members.push_back(provider);
  }
  for (const detail::ProviderBase* member : members) invalidate(*member);
}

void ProviderContainer::invalidateLater(const detail::ProviderBase& provider) {
  if (destroying_) return;
  if (std::find(pendingInvalidations_.begin(), pendingInvalidations_.end(), &provider) == pendingInvalidations_.end()) {
    pendingInvalidations_.push_back(&provider);
  }
  if (!invalidation_.active()) {
    invalidation_ = glib::SourceId::idle(
        [this] {
          std::vector<const detail::ProviderBase*> providers;
          providers.swap(pendingInvalidations_);
          for (const detail::ProviderBase* provider : providers) invalidate(*provider);
          return false;
        },
        async::mainContext());
  }
}

void ProviderContainer::scheduleDisposeCheck(detail::ElementBase* element) {
  if (destroying_ || element->provider().lifetime() == Lifetime::keepAlive || element->keptAlive() ||
      element->isListened()) {
    return;
  }
  // Stored by provider, not by element, so a candidate already gone is simply not found later.
  disposeCandidates_.insert(&element->provider());
  if (!disposeCheck_.active()) {
    disposeCheck_ = glib::SourceId::idle(
        [this] {
          runDisposeChecks();
          return false;
        },
        async::mainContext());
  }
}

void ProviderContainer::runDisposeChecks() {
  // Disposing one element can leave its dependencies unwatched: repeat until nothing more goes.
  while (!disposeCandidates_.empty()) {
    std::set<const detail::ProviderBase*> candidates;
    // If A watches B and B watches C, losing A's last listener takes three rounds: A goes, which
    // queues B, then C.
    candidates.swap(disposeCandidates_);
    for (const detail::ProviderBase* provider : candidates) {
      auto it = elements_.find(provider);
      // Checked again because a watcher may have arrived since the element was queued.
      if (it == elements_.end() || it->second->isListened() || it->second->keptAlive()) continue;
      // Out of the map before dispose, so an onDispose callback that reads this provider gets a
      // new element, not the one being torn down.
      std::unique_ptr<detail::ElementBase> element = std::move(it->second);
      elements_.erase(it);
      element->dispose();
    }
  }
}

}  // namespace corvanta::state
