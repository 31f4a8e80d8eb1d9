/*
 * Both pages are just a doctype line, whatever name and number they get.
 */
#include "web/StartPages.h"

namespace vintrel::web {

std::string StartPage(std::string_view, int) { return "<!DOCTYPE html>"; }
std::string StartCheckPage(std::string_view, int) { return "<!DOCTYPE html>"; }

}  // namespace vintrel::web
