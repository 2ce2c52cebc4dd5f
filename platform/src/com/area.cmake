tavelo_platform_area(com SOURCES src/com/com.cpp src/com/cameracapture.cpp DEPS module)
