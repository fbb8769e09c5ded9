#include "platform/stop_request.h"

namespace lorvane {

StopAction ActionForStopEvent(StopEvent event, bool service_session) {
  switch (event) {
    case StopEvent::Interrupt:
    case StopEvent::Break:
    case StopEvent::Terminate:
      return StopAction::Stop;
    case StopEvent::Logoff:
      return service_session ? StopAction::KeepRunning : StopAction::StopAndHold;
    case StopEvent::CloseConsole:
    case StopEvent::Shutdown:
      return StopAction::StopAndHold;
  }
  return StopAction::Stop;
}

}  // namespace lorvane
