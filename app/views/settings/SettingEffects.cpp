/*
 * Holds the single installed SettingEffects pointer behind current() and install(); it never owns
 * or deletes the pointer.
 */
#include "SettingEffects.h"

namespace {

SettingEffects* s_installed = nullptr;

} // namespace

SettingEffects* SettingEffects::current()
{
    return s_installed;
}

void SettingEffects::install(SettingEffects* effects)
{
    s_installed = effects;
}
