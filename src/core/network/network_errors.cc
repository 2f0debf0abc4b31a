#include "core/network/network_errors.h"

namespace corvanta::network {

bool isNetworkFailure(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const HttpClientException&) {
    return true;  // socket, TLS and aborts are all of this family
  } catch (const TimeoutException&) {
    return true;
  } catch (const TlsException&) {
    return true;
  } catch (const NetworkFailure& e) {
    return e.isNetworkFailure();
  } catch (const std::exception& e) {
    // Exceptions that implement NetworkFailure alongside another base.
    if (const auto* failure = dynamic_cast<const NetworkFailure*>(&e)) return failure->isNetworkFailure();
    return false;
  } catch (...) {
    return false;
  }
}

}  // namespace corvanta::network
