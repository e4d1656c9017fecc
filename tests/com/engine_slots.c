/* Vtable slots of the engine's interfaces as our headers lay them out, measured from the C
 * declarations, next to the slots the engine has them at. Slots count IUnknown's three and
 * IDispatch's four entries. */
#include <stddef.h>

#include <windows.h>

#include "qzn_engine.h"
#include "engine_slots.h"

/* Builds a table that sets the vtable slot of each listed member, as the C declarations place it,
   beside the slot wanted. It has to be C: there an interface's vtable is a visible struct,
   iface##Vtbl, whose members offsetof can measure. SLOT does the arithmetic at compile time, and
   the C++ test only walks the finished rows and compares their two numbers. */
#define SLOT(iface, member, want) {#iface, #member, (int)(offsetof(iface##Vtbl, member) / sizeof(void*)), want}

/* CreateLogObject of the log module wants 7, the first slot after the inherited entries 0 to 6:
   with 4-byte pointers its offset is 28, and 28 / 4 = 7. One member too many ahead of it would
   measure 8. Members not listed are still covered in part, as they shift the listed ones behind
   them. */
const struct EngineSlot kEngineSlots[] = {
    SLOT(IQznGraphManager, SetApplicationType, 9),
    SLOT(IQznGraphManager, AddModule, 12),
    SLOT(IQznGraphManager, Stop, 14),
    SLOT(IQznGraphManager, Run, 15),
    SLOT(IQznGraphManager, BeginSaveProject, 16),
    SLOT(IQznGraphManager, EndSaveProject, 17),
    SLOT(IQznGraphManager, SaveProjectData, 20),
    SLOT(IQznGraphManager, LoadProjectData, 21),
    SLOT(IQznGraphManager, Initialize, 22),
    SLOT(IQznGraphManager, FindModule, 23),
    SLOT(IQznGraphManager, SaveSettings, 24),
    SLOT(IQznGraphManager, LoadSettings, 25),
    SLOT(IQznGraphManager, ClearData, 26),
    SLOT(IQznGraphManager, Shutdown, 27),
    SLOT(IQznGraphManager, CompleteSetup, 28),
    SLOT(IQznLogModule, CreateLogObject, 7),
    SLOT(IQznLogModule, GetLogObjects, 8),
    SLOT(IQznLogModule, GetLogObjectByID, 9),
    SLOT(IQznLogModule, GetLogObjectByType, 10),
    SLOT(IQznLogObject, put_Enable, 9),
    SLOT(IQznLogObject, put_BufferSize, 12),
    SLOT(IQznLogObject, SetField, 15),
    SLOT(IQznLogObject, put_FieldsCount, 16),
    SLOT(IQznLogObject, AppendLog, 17),
    SLOT(IQznLogObject, put_LogInfo, 18),
    SLOT(IQznPropertySchema, CreateRecordSet, 8),
    SLOT(IQznPropertySchema, get_PropertyCount, 10),
    SLOT(IQznPropertySchema, GetPropertyInfo, 11),
    SLOT(IQznPropertySchema, GetIndex, 12),
    SLOT(IQznPropertySchema, get_Name, 13),
    SLOT(IQznRecordSet, GetCount, 7),
    SLOT(IQznRecordSet, GetFieldText, 10),
    SLOT(IQznRecordSet, GetFieldValue, 11),
    SLOT(IQznRecordSet, SetFilter, 15),
    SLOT(IQznRecordSet, GetMark, 16),
    SLOT(IQznRecordSet, SetMark, 17),
    SLOT(IQznRecordSet, CopyFieldText, 20),
    SLOT(IQznStatObject, CreateStatistics, 10),
    SLOT(IQznStatObject, FindStatistics, 11),
    SLOT(IQznStatObject, SetStatCounter, 13),
    SLOT(IQznStatObject, ChangeStatValue, 14),
    SLOT(IQznStatistics, RegisterStatCounterGroup, 14),
    SLOT(IQznStatistics, EnumerateCounters, 15),
    SLOT(IQznStatCounter, put_Data, 16),
    SLOT(IQznStatCounter, CreateChildCounter, 17),
    SLOT(IQznStatCounter, EnumerateCounters, 18),
    SLOT(IQznStatCounter, GetStatCounter, 20),
    SLOT(IQznSimpleDetectionAnalyzer, RegisterSample, 7),
    SLOT(IQznSimpleDetectionAnalyzer, CreatePolicy, 10),
    SLOT(IQznSimpleDetectionAnalyzer, Detect, 12),
};

/* Computed here, where the array's bound is known; the header declares the array without one, so
   its users cannot apply sizeof. */
const int kEngineSlotCount = sizeof kEngineSlots / sizeof kEngineSlots[0];
