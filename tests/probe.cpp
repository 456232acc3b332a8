// A stand-in program for the harness's own tests. It reads one word from
// stdin and then:
//   fds   writes the numbers of its open descriptors, "0 1 2\n" if all is well;
//   spew  writes without end;
//   hang  closes its output and never exits.
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>

int main()
{
	char word[8] = {};
	if (read(0, word, sizeof word - 1) < 0)
		return 2;
	if (strncmp(word, "fds", 3) == 0) {
		for (int fd = 0; fd < 1024; fd++)
			if (fcntl(fd, F_GETFD) >= 0)
				std::printf(fd == 0 ? "%d" : " %d", fd);
		std::printf("\n");
		return 0;
	}
	if (strncmp(word, "spew", 4) == 0) {
		static const char line[] = "y\n";
		while (write(1, line, 2) > 0)
			;
		return 1;
	}
	if (strncmp(word, "hang", 4) == 0) {
		close(1);
		close(2);
		for (;;)
			pause();
	}
	return 2;
}
