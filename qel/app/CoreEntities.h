// The engine core's class registrations, in the core module's order: the statically declared value and entity
// classes, then the registration table (entity classes, the default file factory, the file-type factories and
// the process-wide singletons, interleaved in a fixed order of 50 rows, each filled by the code that builds its
// classes).
#pragma once

#include <cstdint>

namespace qel {

// One row of the registration table: its number (1-50), the classes or objects it stands for, and what it runs
// (null while the row's classes are not part of the program yet).
struct CoreRegistrationRow {
    uint32_t number;
    const char* classes;  // for logs and tests
    void (*run)();
};

// The 50 rows in order; count receives their number.
const CoreRegistrationRow* GetCoreRegistrationRows(uint32_t& count);

// The core module's start, steps 9 to 12. Main thread.
// Step 9: the statically declared value classes "Rotation" and "TransformRT".
void RegisterDeclaredValueClasses();
// Step 10: the value classes "Transform" to "RandomNumberGenerator".
void RegisterValueClasses();
// Step 11: the statically declared entity classes Entity, Data, DataElement (and TransformData), through the
// register-declared-class operation.
void RegisterDeclaredEntityClasses();
// Step 12: opens the global entity references for this run, then runs every row of the table in order (the
// results of refused registrations are ignored).
void RegisterCoreEntities();

}  // namespace qel
