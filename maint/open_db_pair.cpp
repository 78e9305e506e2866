#include "maint/open_db_pair.h"

#include "jobs/open_pair.h"
#include "maint/handles.h"
#include "maint/job_screen.h"

int open_db_pair(const char* name) { return job_passed(job_open_pair(name, &main_table, &main_memo)); }

int open_db_pair2(const char* name) { return job_passed(job_open_pair(name, &copy_table, &copy_memo)); }
