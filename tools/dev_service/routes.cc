#include "tools/dev_service/dev_service.h"

namespace corvanta::dev {

void registerCoreRoutes(DevService& service);
void registerAuthRoutes(DevService& service);
void registerTelegramRoutes(DevService& service);
void registerMediaRoutes(DevService& service);
void registerAccountRoutes(DevService& service);
void registerLibraryRoutes(DevService& service);
void registerDiagnosticsRoutes(DevService& service);
void registerHandoffRoutes(DevService& service);

void registerDefaultRoutes(DevService& service) {
  registerCoreRoutes(service);
  registerAuthRoutes(service);
  registerTelegramRoutes(service);
  registerMediaRoutes(service);
  registerAccountRoutes(service);
  registerLibraryRoutes(service);
  registerDiagnosticsRoutes(service);
  registerHandoffRoutes(service);
}

}  // namespace corvanta::dev
