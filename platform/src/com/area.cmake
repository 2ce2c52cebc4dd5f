tavelo_platform_area(com SOURCES src/com/com.cpp)
