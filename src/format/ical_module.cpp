// The entry of the iCalendar module (ical_module.h).
#include "format/ical_module.h"

extern "C" const ical_module_t* dravix_ical_module()
{
    static constexpr ical_module_t table{ICAL_MODULE_VERSION, ical_module_read,  ical_module_write,
                                         ical_module_objects, ical_module_merge, ical_module_parts};
    return &table;
}
