#include "tolvar/datetime.h" /* its old name, kept for the packages that include it */
