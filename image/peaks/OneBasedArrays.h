#pragma once
// Vectors, matrices and 3-D tensors with index ranges chosen by the caller,
// the arrays of all least-squares code (which counts from 1 and never uses
// element 0), and the numeric error flag NR_ERROR.
//
// A vector v with range [nl..nh] is one heap block of nh - nl + 1 elements
// addressed v[nl] .. v[nh]. A matrix m with ranges [nrl..nrh][ncl..nch] is a
// block of row pointers m[nrl..nrh] and one contiguous block of elements in
// row order. A tensor adds a third block of pointers. Each kind has its own
// release routine, called with the same ranges.
//
// A block that cannot be had (too large, a negative size, or refused by the
// allocator) does not end the program: nrerror reports it, NR_ERROR becomes
// 1 and the allocator returns null. Callers test NR_ERROR (or the pointer)
// and abandon what they were doing. The release routines accept null.

#include <cstdint>

// 1 when the last least-squares call failed (singular system, bad parameter
// list, refused data, memory). The fitting engine clears it at each step; the
// fits test it after every engine call. One flag per thread, so that a fit
// on one thread never sees the failure of another.
extern thread_local int64_t NR_ERROR;

// Reports a numeric failure to the log: a heading line, the message and
// "Unable to allocate sufficient memory"; sets NR_ERROR to 1 and returns.
void nrerror(const char* message);

float* vector(int64_t nl, int64_t nh);
int32_t* ivector(int64_t nl, int64_t nh);
unsigned char* cvector(int64_t nl, int64_t nh);
uint64_t* lvector(int64_t nl, int64_t nh);
double* dvector(int64_t nl, int64_t nh);
float** matrix(int64_t nrl, int64_t nrh, int64_t ncl, int64_t nch);
double** dmatrix(int64_t nrl, int64_t nrh, int64_t ncl, int64_t nch);
int32_t** imatrix(int64_t nrl, int64_t nrh, int64_t ncl, int64_t nch);
// A second view of rows oldrl..oldrh and columns oldcl.. of a, indexed from
// newrl and newcl; shares a's elements (oldch is not used).
float** submatrix(float** a, int64_t oldrl, int64_t oldrh, int64_t oldcl, int64_t oldch, int64_t newrl, int64_t newcl);
// A matrix view [nrl..nrh][ncl..nch] of a contiguous row-order array.
float** convert_matrix(float* a, int64_t nrl, int64_t nrh, int64_t ncl, int64_t nch);
float*** f3tensor(int64_t nrl, int64_t nrh, int64_t ncl, int64_t nch, int64_t ndl, int64_t ndh);

void free_vector(float* v, int64_t nl, int64_t nh);
void free_ivector(int32_t* v, int64_t nl, int64_t nh);
void free_cvector(unsigned char* v, int64_t nl, int64_t nh);
void free_lvector(uint64_t* v, int64_t nl, int64_t nh);
void free_dvector(double* v, int64_t nl, int64_t nh);
void free_matrix(float** m, int64_t nrl, int64_t nrh, int64_t ncl, int64_t nch);
void free_dmatrix(double** m, int64_t nrl, int64_t nrh, int64_t ncl, int64_t nch);
void free_imatrix(int32_t** m, int64_t nrl, int64_t nrh, int64_t ncl, int64_t nch);
// Free only the row pointers of a view; the elements belong to the viewed data.
void free_submatrix(float** b, int64_t nrl, int64_t nrh, int64_t ncl, int64_t nch);
void free_convert_matrix(float** b, int64_t nrl, int64_t nrh, int64_t ncl, int64_t nch);
// For tests of the failure paths: the next `granted` blocks are had as usual,
// the one after fails as if memory were exhausted, and then all are had
// again. A negative value (the start) turns this off. Per thread.
void SimulateOneBasedAllocationFailure(int granted);

void free_f3tensor(float*** t, int64_t nrl, int64_t nrh, int64_t ncl, int64_t nch, int64_t ndl, int64_t ndh);
