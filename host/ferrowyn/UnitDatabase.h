// The unit's database for the commands of the main job: registered below the home's root,
// opened at every run, and created only where that costs no template. The storage's
// database creation deletes the device's templates (they would have no record), so a
// database is made without asking only while the device holds none; otherwise `db create
// --purge` says so.
#pragma once

#include <string>

#include "host/ferrowyn/ServiceRun.h"

namespace ferrowyn::tool {

service::DatabaseRegistration HomeDatabase();
// A unit with the home's database; `purge`: created even where the device holds templates.
UnitPlan DatabasePlan(bool purge);
// Whether the last run's plan created the database.
bool DatabaseWasCreated(const service::BiometricUnit& unit);

}  // namespace ferrowyn::tool
