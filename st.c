#define _GNU_SOURCE
#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <string.h>
#include <errno.h>
int main(int c,char**v){ struct statx s; int r=statx(AT_FDCWD,v[1],0,STATX_NLINK|STATX_INO|STATX_MNT_ID,&s); printf("sync: %d %s\n",r,r?strerror(errno):""); r=statx(AT_FDCWD,v[1],AT_STATX_DONT_SYNC,STATX_NLINK|STATX_INO|STATX_MNT_ID,&s); printf("dontsync: %d %s mask %x\n",r,r?strerror(errno):"", s.stx_mask); return 0;}
