/*
 * Attaches the route groups declared here to one service through a single call,
 * registerDefaultRoutes. Each group except the core one receives the same DevServiceState by
 * reference, so they work on one shared object. The support handlers keep that reference after
 * registration, so the state must outlive any use of the routes.
 */
#include "tools/dev_service/dev_service_state.h"

namespace corvanta::dev {

// These declarations must match the definitions in the group files: a changed parameter list there
// still compiles here and fails only at link time. A new group needs both a declaration here and a
// call below.
void registerCoreRoutes(DevService& service);
void registerAuthRoutes(DevService& service, DevServiceState& state);
void registerTelegramRoutes(DevService& service, DevServiceState& state);
void registerMediaRoutes(DevService& service, DevServiceState& state);
void registerAccountRoutes(DevService& service, DevServiceState& state);
void registerLibraryRoutes(DevService& service, DevServiceState& state);
void registerDiagnosticsRoutes(DevService& service, DevServiceState& state);
void registerHandoffRoutes(DevService& service, DevServiceState& state);
void registerAccountDataRoutes(DevService& service, DevServiceState& state);
void registerSupportRoutes(DevService& service, DevServiceState& state);
void registerHomeRoutes(DevService& service, DevServiceState& state);
void registerPlaylistRoutes(DevService& service, DevServiceState& state);
void registerPartnerRoutes(DevService& service, DevServiceState& state);
void registerEngagementRoutes(DevService& service, DevServiceState& state);
void registerDirectoryRoutes(DevService& service, DevServiceState& state);

void registerDefaultRoutes(DevService& service, DevServiceState& state) {
  registerCoreRoutes(service);
  registerAuthRoutes(service, state);
  registerTelegramRoutes(service, state);
  registerMediaRoutes(service, state);
  registerAccountRoutes(service, state);
  registerLibraryRoutes(service, state);
  registerDiagnosticsRoutes(service, state);
  registerHandoffRoutes(service, state);
  registerAccountDataRoutes(service, state);
  registerSupportRoutes(service, state);
  registerHomeRoutes(service, state);
  registerPlaylistRoutes(service, state);
  registerPartnerRoutes(service, state);
  registerEngagementRoutes(service, state);
  registerDirectoryRoutes(service, state);
}

}  // namespace corvanta::dev
