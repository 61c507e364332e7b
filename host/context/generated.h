#pragma once
// Functions the build generates from host/config and the page folder (see generator/).

#include "host/context/app_context.h"
#include "host/context/asset_table.h"
#include "host/context/authority.h"

namespace kvx::generated {

AppConfig app_config();
PackageInfo package_info();
Icon default_window_icon();
const Authority& authority();
// The page's asset table (the page build, or the fixture page when the page was not built).
const AssetTable& embedded_assets();

}  // namespace kvx::generated
