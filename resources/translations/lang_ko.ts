<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR" sourcelanguage="en">
    <context>
        <name>AllowFirewallWidget</name>
        <message>
            <source>Allow Parcelora through Windows Firewall.</source>
            <translation>Windows 방화벽에서 Parcelora를 허용합니다.</translation>
        </message>
        <message>
            <source>(This will boost your transferring speed when a p2p connection is available. You can still use Parcelora without allowing this.)</source>
            <translation>(P2P 연결이 가능할 때 전송 속도가 빨라집니다. 허용하지 않아도 Parcelora를 사용할 수 있습니다.)</translation>
        </message>
        <message>
            <source>Don&apos;t show me this again</source>
            <translation>다시 표시하지 않음</translation>
        </message>
        <message>
            <source>Yes</source>
            <translation>예</translation>
        </message>
        <message>
            <source>No</source>
            <translation>아니요</translation>
        </message>
    </context>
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
        <name>UnReadLineCoreItem</name>
        <message>
            <source>Unread Message</source>
            <translation>읽지 않은 메시지</translation>
        </message>
    </context>
    <context>
        <name>UpdateChecker</name>
        <message>
            <source>New version is available.
Do you want to update?
This program will close if you click yes.</source>
            <translation>새 버전이 있습니다.
업데이트하시겠습니까?
예를 누르면 이 프로그램이 종료됩니다.</translation>
        </message>
        <message>
            <source>There Is A File Being Sent.
Cancel The Transfer Before Updating?</source>
            <translation>전송 중인 파일이 있습니다.
업데이트하려면 먼저 전송을 취소해 주세요.</translation>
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
