# Third-party libraries, all from Debian packages (see scripts/setup).
find_package(Qt6 6.2 REQUIRED COMPONENTS Core)
# The drawing layer: painter drawing and OpenGL 1.x with GLU from Mesa.
find_package(Qt6 6.2 REQUIRED COMPONENTS Gui Widgets OpenGL OpenGLWidgets)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
if(NOT TARGET OpenGL::GLU)
  message(FATAL_ERROR "GLU not found (Debian package libglu1-mesa-dev)")
endif()
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# FFTW 3 in double and single precision, each with its threads library.
pkg_check_modules(FFTW3 REQUIRED IMPORTED_TARGET fftw3)
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
find_library(FFTW3_THREADS_LIB fftw3_threads REQUIRED)
find_library(FFTW3F_THREADS_LIB fftw3f_threads REQUIRED)
add_library(quorin_fftw INTERFACE)
target_link_libraries(quorin_fftw INTERFACE
  ${FFTW3_THREADS_LIB} ${FFTW3F_THREADS_LIB} PkgConfig::FFTW3 PkgConfig::FFTW3F Threads::Threads)

# The level-1 BLAS with its C interface (cblas.h) from Debian's reference
# BLAS: the vectors, matrices and least-squares solvers of core/linalg.
# The reference BLAS runs every call on the calling thread.
set(BLA_VENDOR Generic)
find_package(BLAS REQUIRED)
find_path(CBLAS_INCLUDE_DIR cblas.h PATH_SUFFIXES x86_64-linux-gnu aarch64-linux-gnu REQUIRED)
add_library(quorin_blas INTERFACE)
target_include_directories(quorin_blas SYSTEM INTERFACE ${CBLAS_INCLUDE_DIR})
target_link_libraries(quorin_blas INTERFACE BLAS::BLAS)

# LAPACK with its C interface (lapacke.h) over the same reference BLAS: the
# complex eigen-solutions and linear solves of the Bloch-wave CBED. Every
# call runs on the calling thread, so the directions share out to threads.
find_package(LAPACK REQUIRED)
find_path(LAPACKE_INCLUDE_DIR lapacke.h REQUIRED)
find_library(LAPACKE_LIB lapacke REQUIRED)
add_library(quorin_lapack INTERFACE)
target_include_directories(quorin_lapack SYSTEM INTERFACE ${LAPACKE_INCLUDE_DIR})
target_link_libraries(quorin_lapack INTERFACE ${LAPACKE_LIB} LAPACK::LAPACK quorin_blas)

# HDF5 with its C++ object interface: HDF5, EMD and MAT-file reading and
# writing (image/hdf5). One interface target carries the include folders and
# the serial library names of Debian.
find_package(HDF5 REQUIRED COMPONENTS C CXX)
add_library(quorin_hdf5 INTERFACE)
target_include_directories(quorin_hdf5 SYSTEM INTERFACE ${HDF5_INCLUDE_DIRS})
target_link_libraries(quorin_hdf5 INTERFACE ${HDF5_CXX_LIBRARIES} ${HDF5_C_LIBRARIES})

if(QUORIN_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(QUORIN_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
