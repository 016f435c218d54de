#include "tolvar/tolvar_api.h" /* its old name, kept for the packages that include it */
