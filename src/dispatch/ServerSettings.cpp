/*
 * Makes the program's default settings, with the web root and the template folder under the
 * executable's folder.
 */
#include "dispatch/ServerSettings.h"

#include "system/ExecutablePath.h"

namespace vintrel::dispatch {

TServerSettings DefaultServerSettings() {
  TServerSettings settings;
  const std::string folder = system::ExecutableFolder();
  settings.ContentPath = folder + "wwwroot/";
  settings.TemplateDir = folder + "Templates/";
  return settings;
}

}  // namespace vintrel::dispatch
