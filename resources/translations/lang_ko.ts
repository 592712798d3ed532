<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR" sourcelanguage="en">
    <context>
        <name>AuthDialog</name>
        <message>
            <source>Proxy Auth Description</source>
            <translation>프록시 서버가 인증을 요구합니다. 프록시 사용자 이름과 비밀번호를 입력하세요.</translation>
        </message>
        <message>
            <source>Submit</source>
            <translation>확인</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>취소</translation>
        </message>
    </context>
    <context>
        <name>BottomBarNotification</name>
        <message>
            <source>Receive</source>
            <translation>받기</translation>
        </message>
        <message>
            <source>Expired</source>
            <translation>만료됨</translation>
        </message>
        <message>
            <source>Exp.%1h %2m</source>
            <translation>만료 %1시간 %2분</translation>
        </message>
        <message>
            <source>Exp.%1Days</source>
            <translation>만료 %1일</translation>
        </message>
    </context>
    <context>
        <name>CustomPopUpWidget</name>
        <message>
            <source>Yes</source>
            <translation>예</translation>
        </message>
        <message>
            <source>No</source>
            <translation>아니요</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>닫기</translation>
        </message>
    </context>
    <context>
        <name>FileStatItem</name>
        <message>
            <source>Canceled</source>
            <translation>취소됨</translation>
        </message>
        <message>
            <source>Failed</source>
            <translation>실패</translation>
        </message>
        <message>
            <source>File Does Not Exist</source>
            <translation>파일이 존재하지 않습니다</translation>
        </message>
    </context>
    <context>
        <name>MiddleBarNotification</name>
        <message>
            <source>%1 Files | %2 %3</source>
            <translation>파일 %1개 | %2 %3</translation>
        </message>
    </context>
    <context>
        <name>RecvFolderChecker</name>
        <message>
            <source>No Receiving Path Selected.
Please Select A Folder.</source>
            <translation>받을 폴더가 선택되지 않았습니다.
폴더를 선택하세요.</translation>
        </message>
        <message>
            <source>Open Directory</source>
            <translation>폴더 열기</translation>
        </message>
        <message>
            <source>Folder Is Unavailable For Use</source>
            <translation>사용할 수 없는 폴더입니다</translation>
        </message>
    </context>
    <context>
        <name>Toast</name>
        <message>
            <source>%1 Files | %2 %3</source>
            <translation>파일 %1개 | %2 %3</translation>
        </message>
    </context>
    <context>
        <name>TopBarNotification</name>
        <message>
            <source>Incoming Files</source>
            <translation>받을 파일</translation>
        </message>
        <message>
            <source>Loading...</source>
            <translation>불러오는 중...</translation>
        </message>
        <message>
            <source>Are You Sure You Want To Delete The Incoming File?</source>
            <translation>받을 파일을 삭제하시겠습니까?</translation>
        </message>
    </context>
    <context>
        <name>UnReadLineCoreItem</name>
        <message>
            <source>Unread Message</source>
            <translation>읽지 않은 메시지</translation>
        </message>
    </context>
    <context>
        <name>WindowMenuCreator</name>
        <message>
            <source>Window</source>
            <translation>창</translation>
        </message>
        <message>
            <source>Minimize</source>
            <translation>최소화</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>닫기</translation>
        </message>
        <message>
            <source>Zoom</source>
            <translation>확대/축소</translation>
        </message>
        <message>
            <source>Bring All To Front</source>
            <translation>모두 앞으로 가져오기</translation>
        </message>
        <message>
            <source>Parcelora</source>
            <translation>Parcelora</translation>
        </message>
    </context>
</TS>
