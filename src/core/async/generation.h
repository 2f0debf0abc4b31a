#pragma once

// Generation numbers for asynchronous results. Work takes a ticket when it starts; when its result
// arrives it checks the ticket and drops the result if a newer request, a sign-out (invalidate) or
// the owner's disposal (the Generation destroyed) came in between.
//
//   auto ticket = generation_.next();
//   auto page = co_await client_->fetch(...);
//   if (!ticket.isCurrent()) co_return;   // stale: drop it

#include <cstdint>
#include <memory>

namespace corvanta::async {

class Generation {
 public:
  class Ticket {
   public:
    Ticket() = default;
    bool isCurrent() const {
      auto counter = counter_.lock();
      return counter && *counter == value_;
    }
    std::uint64_t value() const { return value_; }

   private:
    friend class Generation;
    Ticket(std::weak_ptr<std::uint64_t> counter, std::uint64_t value) : counter_(std::move(counter)), value_(value) {}
    std::weak_ptr<std::uint64_t> counter_;
    std::uint64_t value_ = 0;
  };

  Generation() : counter_(std::make_shared<std::uint64_t>(0)) {}
  Generation(const Generation&) = delete;
  Generation& operator=(const Generation&) = delete;

  // Starts a new generation; every earlier ticket stops being current.
  Ticket next() { return Ticket(counter_, ++*counter_); }
  // A ticket of the current generation, without starting a new one.
  Ticket current() const { return Ticket(counter_, *counter_); }
  // Drops every outstanding ticket (sign-out, disposal of the screen).
  void invalidate() { ++*counter_; }
  std::uint64_t value() const { return *counter_; }

 private:
  std::shared_ptr<std::uint64_t> counter_;
};

}  // namespace corvanta::async
