#include "tolvar/tolvar_callables.h" /* its old name, kept for the packages that include it */
